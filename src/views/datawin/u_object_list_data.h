#pragma once
// What the object data window keeps of one load: the recorded rows (times
// and object states), their value and state columns in the chart's form, the
// first row of every day, the statistics per object element and the table
// model over them. Nothing is created per cell: the model formats a cell
// only when the view asks for it.

#include "core/model/u_qor_object_data.h"
#include "views/chart/u_chart.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <vector>

class TqorObjectElement;

// The loaded rows. The value and state columns live only in Chart (NaN for a
// NULL value), so a year of minute data is held once.
struct TqorObjectListData {
    std::unique_ptr<TqorObjectData> Rows;  // times, object states, save reasons
    TqorChartData Chart;                   // time keys, "p"+n and "s"+n columns
    std::vector<int> DayStart;             // first row of each day, in row order
    QString Table;                         // the table asked for

    int Count() const { return Rows ? Rows->Count() : 0; }
    int DayCount() const { return int(DayStart.size()); }
    int DayEnd(int day) const { return day + 1 < DayCount() ? DayStart[size_t(day) + 1] : Count(); }
    QDateTime Time(int row) const { return Rows->Time(row); }
    // NaN when the column is missing or the value is NULL.
    double Value(int column, int row) const
    {
        return Chart.HasValues(column) ? Chart.Values[column][row] : NAN;
    }
    // -1 when the column is missing or the state is NULL.
    int State(int column, int row) const { return Chart.HasStates(column) ? Chart.States[column][row] : -1; }
};

// Takes the read rows over: moves the columns into the chart's form, turns
// the wall-clock times into chart keys and indexes the days.
std::unique_ptr<TqorObjectListData> MakeObjectListData(std::unique_ptr<TqorObjectData> aRows,
                                                       const QString& aTable = QString());

// Statistics of one object element over the loaded rows.
struct TElementStatistics {
    double MinValue = 999999;
    double MaxValue = -999999;
    double MinValueCut = 999999;
    double MaxValueCut = -999999;
    double ValuesSUM = 0;
    double ValuesSUMCut = 0;
    int ValuesCount = 0;
    int ElmType = 0;
    int ValuesCountCut = 0;
    QString ElmName;
    TqorObjectElement* OE = nullptr;  // not owned
};

// A time as the window writes it everywhere (read-out, table, messages).
QString ObjectListTimeText(const QDateTime& t);
// A number in the workstation's format with that many decimals.
QString ObjectListNumberText(double v, int decimals);

// States whose values count in the statistics: OK, the alarms and the crashes.
bool IsStatisticsState(int state);
// Adds every row of the column whose state counts and whose value is not NULL.
void AddColumnStatistics(TElementStatistics& st, const TqorObjectListData& data, int column);

// One object element's columns in the table.
struct TqorObjectListColumn {
    QString Caption;    // name [unit]
    QString StateName;  // caption of the hidden state column
    int Column = 0;     // data column "p"+n / "s"+n (the chart's column of the element)
    int ElementType = 1;
    int ShowType = 0;
    QString Unit;
    int Decimals = 1;
};

// The style of a value cell by the state beside it.
enum TqorObjectListStyle { stObjectListOK, stObjectListERR, stObjectListAlarm, stObjectListCrash, stObjectListDefault };
TqorObjectListStyle ObjectListStyleOf(const QVariant& state);
QColor ObjectListStyleColor(TqorObjectListStyle style);

// Readings grouped by day, as one flat table: each day starts with a group
// row (column 0 "Datum" holds the day's long name and date) followed by the
// readings of that day. A flat table keeps a year of minute rows fast in the
// view (a tree view lays out every expanded row). Column 1 is the time,
// value column i is 2i + 2 and its state 2i + 3.
class TqorObjectListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TqorObjectListModel(QObject* parent = nullptr);
    // Data and columns are not owned; both must outlive the next SetData.
    void SetData(const TqorObjectListData* aData, const std::vector<TqorObjectListColumn>& aColumns);
    void SetColumns(const std::vector<TqorObjectListColumn>& aColumns);
    const TqorObjectListData* Data() const { return FData; }
    int ColumnsPerElement() const { return 2; }
    // The data row of an index of a reading; -1 for a day or an invalid index.
    int RowOf(const QModelIndex& index) const;
    // The index of a data row (column 1).
    QModelIndex IndexOfRow(int row) const;
    // The table row of a day's group row.
    int DayRow(int day) const { return day >= 0 && day < int(FFlatStart.size()) ? FFlatStart[size_t(day)] : -1; }
    static QString DayText(const QDate& d);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // Day of a table row and whether the row is the day's group row.
    int DayOf(int tableRow) const;
    const TqorObjectListData* FData = nullptr;
    std::vector<TqorObjectListColumn> FColumns;
    std::vector<int> FFlatStart;  // table row of each day's group row
};

// ---- editing of recorded rows ----------------------------------------------

// Deletes the row of the object at that time (to the second) from a wide
// table; returns the number of rows deleted. Throws EqorError on errors.
int DeleteWideRow(QSqlDatabase db, const QString& table, const QString& object_sn, const QDateTime& time);
// Deletes one save of the per-element tables: the values of each object
// element and the save row, in one transaction. Returns the rows deleted.
int DeleteElementRow(QSqlDatabase db, int customer_id, int object_id, int time_id, const std::vector<int>& oeIds);

// Completion of a gap from an equally long stretch of data.
enum TqorCompletionStatus {
    csDone = 0,
    csBadMarks = -1,  // a mark is not set, or the marks are not in order
    csGapHasRows = -2,
};
struct TqorCompletionResult {
    TqorCompletionStatus Status = csDone;
    int Rows = 0;      // rows copied
    int Minutes = 0;   // the shift
};
// Marks: gap start, gap end, start of the stretch to copy. The stretch is
// third mark .. third mark + gap length; its rows move by the whole minutes
// between the first and the third mark into the gap. Refused when a mark is
// missing, the gap is reversed or empty, the stretch overlaps the gap, or the
// gap already holds rows of the object. All in one transaction.
TqorCompletionResult CompleteWideRows(QSqlDatabase db, const QString& table, const QString& object_sn,
                                      const QDateTime& aFirst, const QDateTime& aSecond, const QDateTime& aThird);

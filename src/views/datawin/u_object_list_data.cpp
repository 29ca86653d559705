/*
 * Turns one load of recorded rows into the form that a chart and a day-grouped table share, and
 * deletes or copies recorded rows in the database. MakeObjectListData runs first: it moves the
 * value and state columns into Chart and fills DayStart. The statistics and the table model then
 * read through that object, the model holding no cell data of its own. The model adds one group
 * row per day, so its row numbers run ahead of the data rows and must be converted. The editing
 * functions at the end work on the database alone, so data already loaded stay as they were.
 */
#include "views/datawin/u_object_list_data.h"

#include "core/base/u_exception.h"
#include "core/db/u_dataset.h"
#include "core/db/u_db_transaction.h"
#include "core/db/u_sql_dialect.h"
#include "core/util/u_general_utils.h"

#include <QFont>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstring>

namespace {

constexpr qint64 kDayMs = 86400000LL;

// Rounds towards minus infinity, where plain division would round towards zero. With b = 86400000,
// -1 gives -1 and not 0, so the last millisecond before the epoch falls in day -1 and does not
// merge with day 0.
qint64 FloorDiv(qint64 a, qint64 b) { return a >= 0 ? a / b : (a - b + 1) / b; }

QString SqlError(const QSqlQuery& q) { return q.lastError().text(); }

void Exec(QSqlQuery& q, const QString& sql, const TqorParams& p) { TqorDataSet::ExecQuery(q, sql, p); }

}  // namespace

// Takes ownership of the rows and empties their value and state columns on the way, so later code
// must read those from Chart. Times and object states stay in Rows.
std::unique_ptr<TqorObjectListData> MakeObjectListData(std::unique_ptr<TqorObjectData> aRows, const QString& aTable)
{
    auto d = std::make_unique<TqorObjectListData>();
    d->Table = aTable;
    // A null input becomes an empty object, so Rows is set in the result and can be dereferenced
    // below.
    d->Rows = aRows ? std::move(aRows) : std::make_unique<TqorObjectData>();
    TqorObjectData& r = *d->Rows;
    const int n = r.Count();
    d->Chart.Time.resize(n);
    qor_object_data::TWallClockKey key;
    // No time divided by a day's length gives this number, so the first row starts a day even when
    // its day number is 0 or negative.
    qint64 lastDay = std::numeric_limits<qint64>::min();
    for (int i = 0; i < n; ++i) {
        const qint64 ms = r.TimeMs[size_t(i)];
        d->Chart.Time[i] = key(ms);
        const qint64 day = FloorDiv(ms, kDayMs);
        // A day starts wherever the day number changes from the row before, so the grouping relies
        // on rows in time order. Three readings on one day and two on the next give DayStart {0,
        // 3}.
        if (day != lastDay) {
            d->DayStart.push_back(i);
            lastDay = day;
        }
    }
    // The columns move into the chart's form; the rows keep only what the
    // chart does not hold, so the data are not held twice.
    d->Chart.Values.resize(r.ElementCount());
    // Values and States get one column per element, even where the source column is empty; such a
    // column stays at length 0.
    d->Chart.States.resize(r.ElementCount());
    for (int c = 0; c < r.ElementCount(); ++c) {
        auto& src = r.Values[size_t(c)];
        QVector<double>& v = d->Chart.Values[c];
        v.resize(qsizetype(src.size()));
        // An empty vector may return a null pointer from data(), which memcpy must not be given
        // even for zero bytes.
        if (!src.empty())
            std::memcpy(v.data(), src.data(), src.size() * sizeof(double));
        // Swapping with a temporary frees the memory at once, while clear() would keep the
        // capacity. Thus no more than one value column exists twice at a time.
        std::vector<double>().swap(src);
        auto& ss = r.States[size_t(c)];
        QVector<int>& s = d->Chart.States[c];
        s.resize(qsizetype(ss.size()));
        if (!ss.empty())
            std::memcpy(s.data(), ss.data(), ss.size() * sizeof(int));
        std::vector<int>().swap(ss);
    }
    d->Chart.ObjectState.resize(qsizetype(r.ObjectState.size()));
    if (!r.ObjectState.empty())
        std::memcpy(d->Chart.ObjectState.data(), r.ObjectState.data(), r.ObjectState.size() * sizeof(int));
    return d;
}

// Day, month and hour have no leading zero: 5 March 2024, 07:04:09 reads "5.3.2024 7:04:09". An
// invalid time gives an empty text.
QString ObjectListTimeText(const QDateTime& t)
{
    return t.isValid() ? t.toString(QStringLiteral("d.M.yyyy H:mm:ss")) : QString();
}

QString ObjectListNumberText(double v, int decimals)
{
    // Out-of-range decimals are pulled to the nearest limit, so -1 is written with 0 decimals and
    // 20 with 15.
    return QLocale().toString(v, 'f', std::clamp(decimals, 0, 15));
}

// This is a narrower set than the states drawn in the OK style: 0, for one, is drawn as OK but
// does not count here. The -1 that stands for a NULL state does not count either.
bool IsStatisticsState(int state)
{
    return state == 1 || state == 8 || state == 9 || state == 11 || state == 12;
}

// Adds to what st already holds, so the caller must pass a fresh st for a new period. The Cut
// fields are left alone. Values 5, NaN, 7 with states 1, 1, 3 add one value and a sum of 5: the
// second is NULL and state 3 does not count.
void AddColumnStatistics(TElementStatistics& st, const TqorObjectListData& data, int column)
{
    // A column missing from the chart leaves st untouched; if st was fresh, ValuesCount stays 0
    // and the minimum and maximum keep their starting values.
    if (!data.Chart.HasValues(column) || !data.Chart.HasStates(column))
        return;
    const double* v = data.Chart.Values[column].constData();
    const int* s = data.Chart.States[column].constData();
    const int n = data.Count();
    for (int i = 0; i < n; ++i) {
        if (!IsStatisticsState(s[i]) || std::isnan(v[i]))
            continue;
        ++st.ValuesCount;
        st.ValuesSUM += v[i];
        st.MinValue = std::min(st.MinValue, v[i]);
        st.MaxValue = std::max(st.MaxValue, v[i]);
    }
}

// A null state is handled as 0 and so gets the OK style; the default style is kept for a state
// that cannot be read as a number. Numbers outside the listed groups, such as 7 or 10, are OK too.
TqorObjectListStyle ObjectListStyleOf(const QVariant& state)
{
    int s = 0;
    if (!state.isNull()) {
        bool ok = false;
        s = state.toInt(&ok);
        if (!ok)
            return stObjectListDefault;
    }
    if ((s >= 2 && s <= 6) || s == 15)
        return stObjectListERR;
    if (s == 8 || s == 9)
        return stObjectListAlarm;
    if (s == 11 || s == 12)
        return stObjectListCrash;
    return stObjectListOK;
}

QColor ObjectListStyleColor(TqorObjectListStyle style)
{
    switch (style) {
    case stObjectListERR: return QColor(0xFF, 0xC0, 0x80);
    case stObjectListAlarm: return QColor(0xFF, 0xFF, 0x80);
    case stObjectListCrash: return QColor(0xFF, 0x80, 0x80);
    case stObjectListOK: return QColor(Qt::white);
    // Reached by stObjectListDefault, which has no case of its own.
    default: return QColor(0xF0, 0xF0, 0xF0);
    }
}

// ---------------------------------------------------------------------------
TqorObjectListModel::TqorObjectListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Keeps the pointer to the data but copies the columns. FFlatStart is worked out once here: each
// group row is pushed down by the group rows before it, so DayStart {0, 3} gives {0, 4}. If
// DayStart changes afterwards, SetData must be called again.
void TqorObjectListModel::SetData(const TqorObjectListData* aData, const std::vector<TqorObjectListColumn>& aColumns)
{
    beginResetModel();
    FData = aData;
    FColumns = aColumns;
    FFlatStart.clear();
    if (FData)
        for (int d = 0; d < FData->DayCount(); ++d)
            FFlatStart.push_back(FData->DayStart[size_t(d)] + d);
    endResetModel();
}

// FFlatStart needs no update, as it depends on the days and not on the columns.
void TqorObjectListModel::SetColumns(const std::vector<TqorObjectListColumn>& aColumns)
{
    beginResetModel();
    FColumns = aColumns;
    endResetModel();
}

// Finds the first group row after tableRow and steps one back. With group rows {0, 4}, table row 3
// belongs to day 0 and row 4 to day 1. The result is -1 when there are no days.
int TqorObjectListModel::DayOf(int tableRow) const
{
    const auto it = std::upper_bound(FFlatStart.begin(), FFlatStart.end(), tableRow);
    return int(it - FFlatStart.begin()) - 1;
}

int TqorObjectListModel::RowOf(const QModelIndex& index) const
{
    if (!FData || !index.isValid() || index.row() >= rowCount())
        return -1;
    const int day = DayOf(index.row());
    if (day < 0 || index.row() == FFlatStart[size_t(day)])
        return -1;
    // Takes off the group rows up to and including this day's own. With group rows {0, 4}, table
    // row 5 is in day 1 and gives data row 5 - 1 - 1 = 3.
    return index.row() - day - 1;
}

// The reverse of RowOf, searching DayStart because the input is a data row. With DayStart {0, 3},
// data row 3 lies in day 1 and gives table row 3 + 1 + 1 = 5.
QModelIndex TqorObjectListModel::IndexOfRow(int row) const
{
    if (!FData || row < 0 || row >= FData->Count())
        return {};
    const auto it = std::upper_bound(FData->DayStart.begin(), FData->DayStart.end(), row);
    const int day = int(it - FData->DayStart.begin()) - 1;
    return index(row + day + 1, 1);
}

QString TqorObjectListModel::DayText(const QDate& d)
{
    if (!d.isValid())
        return QString();
    // The long date of most locales names the day already (Czech: "středa
    // 16. prosince 2026"); the name is added only where it does not.
    const QLocale l;
    QString f = l.dateFormat(QLocale::LongFormat);
    if (!f.contains(QStringLiteral("dddd")))
        f = QStringLiteral("dddd ") + f;
    return l.toString(d, f);
}

int TqorObjectListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    if (!FData || parent.isValid())
        return 0;
    return FData->Count() + FData->DayCount();
}

// Date and time, then a value and state pair per element: three elements make 8 columns. The count
// does not depend on the data being set.
int TqorObjectListModel::columnCount(const QModelIndex&) const { return 2 + 2 * int(FColumns.size()); }

// Decides first whether the row is a group row or a reading, then goes by column. Texts and
// colours are made on each call and nothing is cached, so this must stay cheap.
QVariant TqorObjectListModel::data(const QModelIndex& index, int role) const
{
    if (!FData || !index.isValid())
        return {};
    const int day = DayOf(index.row());
    if (day < 0)
        return {};
    if (index.row() == FFlatStart[size_t(day)]) {
        if (index.column() == 0 && role == Qt::DisplayRole)
            return DayText(FData->Rows->Date(FData->DayStart[size_t(day)]));
        // The bold font is given for the whole group row, though only column 0 has text.
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    }
    const int row = index.row() - day - 1;
    if (row < 0)
        return {};
    const int c = index.column();
    if (c == 0)
        return {};
    if (c == 1) {
        if (role == Qt::DisplayRole)
            return ObjectListTimeText(FData->Time(row));
        return {};
    }
    // Columns from 2 on come in pairs. Column 5 gives element (5 - 2) / 2 = 1, and the remainder 1
    // marks its state column.
    const size_t e = size_t((c - 2) / 2);
    if (e >= FColumns.size())
        return {};
    const TqorObjectListColumn& col = FColumns[e];
    const int st = FData->State(col.Column, row);
    // The -1 of a NULL or missing state becomes a null variant, so the state cell is blank and the
    // value cell gets the OK colour.
    const QVariant state = st < 0 ? QVariant() : QVariant(st);
    if ((c - 2) % 2 == 1)
        return role == Qt::DisplayRole ? state : QVariant();
    const double v = FData->Value(col.Column, row);
    switch (role) {
    case Qt::DisplayRole:
        // A NULL value is a gap: no text, never 0.
        if (std::isnan(v))
            return QString();
        return FormatMeasuredValue(col.ElementType, v, state, col.Unit, col.Decimals);
    case Qt::BackgroundRole:
        // The colour follows the state alone, so a cell with a NULL value is coloured too.
        return ObjectListStyleColor(ObjectListStyleOf(state));
    case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TqorObjectListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return QStringLiteral("Datum");
    if (section == 1)
        return QStringLiteral("Čas");
    const size_t e = size_t((section - 2) / 2);
    if (e >= FColumns.size())
        return {};
    return (section - 2) % 2 == 0 ? FColumns[e].Caption : FColumns[e].StateName;
}

Qt::ItemFlags TqorObjectListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---------------------------------------------------------------------------
int DeleteWideRow(QSqlDatabase db, const QString& table, const QString& object_sn, const QDateTime& time)
{
    // To the second: every stored fraction of that second matches.
    const QDateTime from(time.date(), QTime(time.time().hour(), time.time().minute(), time.time().second()));
    QSqlQuery q(db);
    // A table name cannot be a bound parameter, so it is quoted into the text while the values are
    // bound.
    Exec(q,
         QStringLiteral("DELETE FROM %1 WHERE object_sn = :object_sn AND time_object >= :t0 AND time_object < :t1")
             .arg(TqorSqlDialect::QuoteIdentifier(table)),
         {{QStringLiteral("object_sn"), object_sn}, {QStringLiteral("t0"), from}, {QStringLiteral("t1"), from.addSecs(1)}});
    return q.numRowsAffected();
}

// The values are found by element and time id, the save row by object and time id. Both counts go
// into the result: three elements with one value each and their save row give 4.
int DeleteElementRow(QSqlDatabase db, int customer_id, int object_id, int time_id, const std::vector<int>& oeIds)
{
    TqorTransaction tr(db);
    int n = 0;
    for (int oe : oeIds) {
        QSqlQuery q(db);
        Exec(q,
             QStringLiteral("DELETE FROM datauser WHERE customer_id = :c AND time_id = :t AND element_id = :e"),
             {{QStringLiteral("c"), customer_id}, {QStringLiteral("t"), time_id}, {QStringLiteral("e"), oe}});
        // The driver reports -1 when it does not know the count, which must not lower the sum.
        n += std::max(0, q.numRowsAffected());
    }
    QSqlQuery q(db);
    Exec(q, QStringLiteral("DELETE FROM datauserobject WHERE customer_id = :c AND object_id = :o AND time_id = :t"),
         {{QStringLiteral("c"), customer_id}, {QStringLiteral("o"), object_id}, {QStringLiteral("t"), time_id}});
    n += std::max(0, q.numRowsAffected());
    q.finish();
    tr.Commit();
    return n;
}

// Checks the marks, then the gap, then reads the stretch and inserts it with shifted times. The
// early returns come before any write, and the commit follows the last insert.
TqorCompletionResult CompleteWideRows(QSqlDatabase db, const QString& table, const QString& object_sn,
                                      const QDateTime& aFirst, const QDateTime& aSecond, const QDateTime& aThird)
{
    TqorCompletionResult r;
    // An unset mark is invalid or the zero time of the cross-hair.
    const auto set = [](const QDateTime& t) { return t.isValid() && t.date().year() > 1900; };
    if (!set(aFirst) || !set(aSecond) || !set(aThird) || aFirst >= aSecond) {
        r.Status = csBadMarks;
        return r;
    }
    // For a gap of 10:00 to 12:00 this is 7200 seconds. A third mark at 12:00 or later, or at
    // 08:00 or earlier, passes; 09:00 is refused, as its stretch would end at 11:00.
    const qint64 gapSecs = aFirst.secsTo(aSecond);
    // The stretch must lie wholly before or after the gap.
    if (!(aThird >= aSecond || aThird.addSecs(gapSecs) <= aFirst)) {
        r.Status = csBadMarks;
        return r;
    }
    // Division drops the odd seconds: from 10:00:00 to 12:30:45 is 9045 seconds and gives 150. The
    // number is negative when the stretch lies before the gap. It is set before the gap check, so
    // a csGapHasRows result carries it too.
    r.Minutes = int(aFirst.secsTo(aThird) / 60);
    const QString t = TqorSqlDialect::QuoteIdentifier(table);
    // Both bounds are exclusive, as in the count below, so rows exactly on the gap's marks neither
    // block the copy nor get duplicated onto it.
    const QString sel = QStringLiteral("SELECT * FROM %1 WHERE object_sn = :object_sn AND time_object > :t0 AND "
                                       "time_object < :t1 ORDER BY time_object")
                            .arg(t);
    TqorTransaction tr(db);
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        Exec(q, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE object_sn = :object_sn AND time_object > :t0 AND "
                               "time_object < :t1")
                    .arg(t),
             {{QStringLiteral("object_sn"), object_sn}, {QStringLiteral("t0"), aFirst}, {QStringLiteral("t1"), aSecond}});
        if (q.next() && q.value(0).toLongLong() > 0) {
            r.Status = csGapHasRows;
            return r;
        }
    }
    // Built from the rounded minutes and not from the third mark, so the shift applied equals the
    // one reported and copied rows keep their seconds.
    const qint64 shift = qint64(r.Minutes) * 60;
    QSqlQuery src(db);
    src.setForwardOnly(true);
    Exec(src, sel,
         {{QStringLiteral("object_sn"), object_sn},
          {QStringLiteral("t0"), aFirst.addSecs(shift)},
          {QStringLiteral("t1"), aSecond.addSecs(shift)}});
    // Read first: the insert goes into the same table.
    std::vector<QSqlRecord> rows;
    while (src.next())
        rows.push_back(src.record());
    src.finish();
    // An empty stretch is no error: the status stays csDone with 0 rows.
    if (!rows.empty()) {
        const QSqlRecord& rec = rows.front();
        QStringList cols, marks;
        int timeCol = -1;
        for (int i = 0; i < rec.count(); ++i) {
            const QString name = rec.fieldName(i);
            // An identity column gets its own new value.
            if (name.compare(QStringLiteral("id"), Qt::CaseInsensitive) == 0)
                continue;
            if (name.compare(QStringLiteral("time_object"), Qt::CaseInsensitive) == 0)
                timeCol = i;
            cols << TqorSqlDialect::QuoteIdentifier(name);
            // The marker carries the column's index in the record, not its place in the list, so
            // skipping the id column leaves no mismatch when values are bound below.
            marks << QStringLiteral(":c%1").arg(i);
        }
        const QString ins = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t, cols.join(u','), marks.join(u','));
        QSqlQuery q(db);
        if (!q.prepare(ins))
            throw EqorError(SqlError(q));
        for (const QSqlRecord& row : rows) {
            for (int i = 0; i < row.count(); ++i) {
                if (row.fieldName(i).compare(QStringLiteral("id"), Qt::CaseInsensitive) == 0)
                    continue;
                QVariant v = row.value(i);
                if (i == timeCol) {
                    // Some drivers, SQLite among them, return times as text, which is parsed here,
                    // on a second try with a T in place of the space.
                    QDateTime tm = v.typeId() == QMetaType::QDateTime ? v.toDateTime()
                                                                       : QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
                    if (!tm.isValid())
                        tm = QDateTime::fromString(v.toString().replace(u' ', u'T'), Qt::ISODateWithMs);
                    // The shift is subtracted because it was measured from the gap to the stretch.
                    // With 150 minutes, a row of 13:00 lands at 10:30; a negative shift moves rows
                    // forward.
                    v = tm.addSecs(-shift);
                }
                q.bindValue(QStringLiteral(":c%1").arg(i), v);
            }
            if (!q.exec())
                throw EqorError(SqlError(q));
            ++r.Rows;
        }
    }
    tr.Commit();
    return r;
}

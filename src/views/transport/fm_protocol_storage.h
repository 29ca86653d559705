#pragma once
// The older storage-and-transport protocol: the same search, protocol,
// settings and archive as the newer form, but the printed values are a
// table resampled every 10 minutes and smoothed by moving averages, with
// the inside and outside values set in earlier protocols carried into it.

#include "printing/report/u_report_dataset.h"
#include "views/transport/fm_protocol_storage2.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <cmath>
#include <memory>
#include <vector>

// A moving average over the last values added (at most the window size).
class TFiFo {
public:
    explicit TFiFo(int size = 5) { SetFifoSize(size); }
    // Sizes below 1 are taken as 1: a window always holds a value.
    void SetFifoSize(int size);
    int FifoSize() const { return int(FValues.size()); }
    void AddValue(double v);
    // The mean of the values in the window; NaN when none was added.
    double GetValue() const;
    // Forgets every value (a new protocol starts from its own data).
    void Clear();

private:
    std::vector<double> FValues;
    int FIndex = 0;
    int FCount = 0;
};

// One row of the resampled protocol table.
struct TDataBoxu {
    QString object_sn;
    int objectstate = 0;
    int savereason = 0;
    QDateTime time_Datalogger;
    QDate time_date;
    double Protocol = NAN, Nastaveno = NAN, Original = NAN;
    double p[7] = {NAN, NAN, NAN, NAN, NAN, NAN, NAN};
    int s[7] = {-1, -1, -1, -1, -1, -1, -1};
    double ProtocolExt = NAN, NastavenoExt = NAN, OriginalExt = NAN;
};

// The protocol table: shown in the data grid ("Datum"; "Interní" Teplota,
// Měřeno, Nastaveno; "Externí" the same) and read by the report.
class TDataBoxuModel : public QAbstractTableModel, public IqorDataTable {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    enum { cTime, cInt, cIntOrig, cIntSet, cExt, cExtOrig, cExtSet, cCount };
    void SetRows(std::vector<TDataBoxu> rows);
    const std::vector<TDataBoxu>& Rows() const { return FRows; }
    void SetEditable(bool e) { FEditable = e; }
    // Told of an edited "Teplota" value: false for the inside column.
    std::function<void(bool inside)> Edited;

    int rowCount(const QModelIndex& = {}) const override { return int(FRows.size()); }
    int columnCount(const QModelIndex& = {}) const override { return cCount; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The table as the report reads it.
    int ColumnCount() const override;
    QString ColumnName(int column) const override;
    int RowCount() const override { return int(FRows.size()); }
    QVariant Value(int row, int column) const override;

private:
    std::vector<TDataBoxu> FRows;
    bool FEditable = false;
};

class TfmProtocolStorage : public TfmProtocolStorage2 {
    Q_OBJECT
public:
    TfmProtocolStorage(QWidget* parent, TqorCustomer* customer);

    void LoadProtocolData() override;
    void PrintClick() override;
    void OpenArchivedProtocol(int id) override;
    void ApplyRights() override;

    TDataBoxuModel* BoxModel() const { return FBoxModel; }
    // The buffers of INT, EXT*, EXT and INT*.
    const TFiFo& Fifo(int i) const { return FFifo[i]; }

protected:
    bool WithYear() const override { return false; }
    QString EndScanCondition() const override { return QString(); }
    void RefreshPreview() override;
    void ClearData() override;
    std::vector<double> InsideValues() const override;

private:
    // Prints the resampled table; never without a box and its data.
    void PrintTable();
    TDataBoxuModel* FBoxModel = nullptr;
    TFiFo FFifo[4];
};

// The protocol window the main menu opens: the older form when `older`.
std::unique_ptr<TfmProtocolStorage2> MakeProtocolStorage(QWidget* parent, TqorCustomer* customer, bool older);

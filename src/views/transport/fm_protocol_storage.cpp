/*
 * Resamples the measured data of a box onto a 10-minute grid, smooths them with moving averages,
 * and shows, archives and prints the result. LoadProtocolData reads the rows through the box
 * object, runs four TFiFo buffers over them and hands the finished rows to TDataBoxuModel, which
 * feeds both the grid and the printed report. The search, the protocol panel, the box lookup and
 * the archive header come from the base form. A load starts with FindBox, which clears the old
 * rows and the loaded flag, and ends with DataLoaded, whose box and period the archive step relies
 * on.
 */
#include "views/transport/fm_protocol_storage.h"

#include "core/base/u_exception.h"
#include "core/data/u_param_list.h"
#include "core/db/u_dataset.h"
#include "core/db/u_db_transaction.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_data.h"
#include "core/rows/u_qor_field_value.h"
#include "printing/u_print_types.h"
#include "views/datawin/u_object_list_loader.h"
#include "views/transport/u_transport_db.h"

#include <QBrush>
#include <QHash>
#include <QMap>
#include <QPair>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>

#include <algorithm>

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }
constexpr int kRightEdit = 5;
constexpr qint64 kStepMs = 10 * 60 * 1000;  // the protocol's grid: 10 minutes
constexpr qint64 kDayMs = 24LL * 3600 * 1000;
// Rows that prime the buffers before the first grid point.
constexpr int kPrimeRows = 5;

QVariant Nullable(double v) { return std::isnan(v) ? QVariant() : QVariant(v); }

// Reads the number as wall-clock milliseconds since 1 January 1970 and splits it into date and
// time without shifting it between time zones. The division rounds down for negative input: -1
// gives day -1 and 86399999 ms, that is 31 December 1969 23:59:59.999, where plain integer
// division would give day 0 and a negative time of day.
QDateTime WallClock(qint64 ms)
{
    const qint64 day = ms >= 0 ? ms / kDayMs : (ms - kDayMs + 1) / kDayMs;
    return QDateTime(QDate(1970, 1, 1).addDays(day), QTime::fromMSecsSinceStartOfDay(int(ms - day * kDayMs)));
}

}  // namespace

// ---------------------------------------------------------------------------
void TFiFo::SetFifoSize(int size)
{
    // The filled slots are those from 0 to FCount - 1, and a change of size keeps that true.
    // Growing from 5 full slots to 8 leaves FCount at 5 and puts the next value into slot 5, the
    // first new one. Shrinking from 5 full slots to 3 keeps slots 0 to 2 and writes next into slot
    // 0.
    size = std::max(size, 1);
    FValues.resize(size_t(size), 0.0);
    FCount = std::min(FCount, size);
    FIndex = FCount % size;
}

void TFiFo::AddValue(double v)
{
    FValues[size_t(FIndex)] = v;
    FIndex = (FIndex + 1) % int(FValues.size());
    FCount = std::min(FCount + 1, int(FValues.size()));
}

// Sums the filled slots only, so a buffer that is still filling up gives a true mean: with size 5
// and the values 4 and 6 added the result is 5, not 2. The order of the slots does not matter for
// a mean, so FIndex is not read.
double TFiFo::GetValue() const
{
    if (FCount == 0)
        return NAN;
    double sum = 0;
    for (int i = 0; i < FCount; ++i)
        sum += FValues[size_t(i)];
    return sum / FCount;
}

void TFiFo::Clear()
{
    std::fill(FValues.begin(), FValues.end(), 0.0);
    FIndex = 0;
    FCount = 0;
}

// ---------------------------------------------------------------------------
void TDataBoxuModel::SetRows(std::vector<TDataBoxu> rows)
{
    beginResetModel();
    FRows = std::move(rows);
    endResetModel();
}

QVariant TDataBoxuModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(FRows.size()))
        return {};
    const TDataBoxu& r = FRows[size_t(index.row())];
    const int c = index.column();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (c == cTime)
            return role == Qt::DisplayRole ? QVariant(QorDateTimeToText(r.time_Datalogger)) : QVariant(r.time_Datalogger);
        const double values[cCount] = {0, r.p[0], r.Original, r.Nastaveno, r.p[1], r.OriginalExt, r.NastavenoExt};
        return protocol_cells::ValueCell(values[c], role);
    }
    if (role == Qt::BackgroundRole && c == cInt && protocol_cells::OutsideRange(r.p[0]))
        return QBrush(QColor(255, 255, 0));
    if (role == Qt::TextAlignmentRole && c != cTime)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TDataBoxuModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, o, role);
    static const char* const names[cCount] = {"Datum",           "Interní\nTeplota", "Interní\nMěřeno",
                                              "Interní\nNastaveno", "Externí\nTeplota", "Externí\nMěřeno",
                                              "Externí\nNastaveno"};
    return U(names[section]);
}

Qt::ItemFlags TDataBoxuModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (FEditable && (index.column() == cInt || index.column() == cExt))
        f |= Qt::ItemIsEditable;
    return f;
}

bool TDataBoxuModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !FEditable || (index.column() != cInt && index.column() != cExt))
        return false;
    double v = 0;
    if (!protocol_cells::ParseTyped(value, v))
        return false;
    const bool inside = index.column() == cInt;
    FRows[size_t(index.row())].p[inside ? 0 : 1] = v;
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(cCount - 1));
    // Edited receives true for the inside column. The form then sets FItem.Modified, which
    // InsertArchiveRow stores with the protocol and which LoadProtocolData asks for when it looks
    // for earlier corrections.
    if (Edited)
        Edited(inside);
    return true;
}

namespace {
// The report's view of the table: the columns of the memory table in order.
enum { rSn, rState, rReason, rTime, rDate, rProtocol, rNastaveno, rOriginal, rP0 };
// 8 fixed columns, then 14 that alternate between value and state (p0, s0 up to p6, s6), then 3
// for the outside values: 25 in all. ColumnName and Value both decode a number by this layout and
// have to change together: 11 - 8 = 3 is odd and 3 / 2 is 1, so column 11 is s1.
constexpr int kReportColumns = rP0 + 14 + 3;
}  // namespace

int TDataBoxuModel::ColumnCount() const { return kReportColumns; }

// PrintRows in the base form looks up time_datalogger and p0 to p5 by these names, ignoring case,
// so a name changed here has to be changed there too.
QString TDataBoxuModel::ColumnName(int column) const
{
    static const char* const head[rP0] = {"object_sn", "objectstate", "savereason", "time_Datalogger",
                                          "time_date", "Protocol",    "Nastaveno",  "Original"};
    static const char* const tail[3] = {"ProtocolExt", "NastavenoExt", "OriginalExt"};
    if (column < 0 || column >= kReportColumns)
        return QString();
    if (column < rP0)
        return QString::fromLatin1(head[column]);
    if (column < rP0 + 14)
        return QLatin1Char((column - rP0) % 2 ? 's' : 'p') + QString::number((column - rP0) / 2);
    return QString::fromLatin1(tail[column - rP0 - 14]);
}

QVariant TDataBoxuModel::Value(int row, int column) const
{
    if (row < 0 || row >= int(FRows.size()))
        return {};
    const TDataBoxu& r = FRows[size_t(row)];
    switch (column) {
    case rSn: return r.object_sn;
    case rState: return r.objectstate;
    case rReason: return r.savereason;
    case rTime: return r.time_Datalogger;
    case rDate: return r.time_date;
    case rProtocol: return Nullable(r.Protocol);
    case rNastaveno: return Nullable(r.Nastaveno);
    case rOriginal: return Nullable(r.Original);
    default: break;
    }
    if (column >= rP0 && column < rP0 + 14) {
        const int k = (column - rP0) / 2;
        if ((column - rP0) % 2)
            return r.s[k] < 0 ? QVariant() : QVariant(r.s[k]);
        return Nullable(r.p[k]);
    }
    switch (column - rP0 - 14) {
    case 0: return Nullable(r.ProtocolExt);
    case 1: return Nullable(r.NastavenoExt);
    case 2: return Nullable(r.OriginalExt);
    default: return {};
    }
}

// ---------------------------------------------------------------------------
TfmProtocolStorage::TfmProtocolStorage(QWidget* parent, TqorCustomer* customer) : TfmProtocolStorage2(parent, customer)
{
    setObjectName(QStringLiteral("fmProtocolStorage"));
    // The older form searches the trip orders without a document year, and
    // opens archived protocols by a double click only.
    seRokDok->hide();
    if (auto* l = findChild<QLabel*>(QStringLiteral("lbRokDok")))
        l->hide();
    XFButton4->hide();
    FBoxModel = new TDataBoxuModel(grData);
    FBoxModel->Edited = [this](bool inside) {
        if (inside)
            FItem.Modified = true;
        RefreshPreview();
    };
    grData->setModel(FBoxModel);
    grData->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The window size of the INT and EXT* buffers; EXT and INT* keep 5.
    seWindow->setVisible(true);
    connect(seWindow, &QSpinBox::valueChanged, this, [this](int size) {
        FFifo[0].SetFifoSize(size);
        FFifo[1].SetFifoSize(size);
    });
    FFifo[0].SetFifoSize(seWindow->value());
    FFifo[1].SetFifoSize(seWindow->value());
    // The call to ApplyRights in the base constructor reaches the base version, because virtual
    // calls do not enter a class that is not yet constructed. The rights of the new table are
    // therefore applied here, once FBoxModel exists.
    ApplyRights();
}

void TfmProtocolStorage::ApplyRights()
{
    // The base version runs first because it sets the edit triggers of grData from the right
    // alone. The lines below then narrow them, so a protocol already archived (FItem.Created) is
    // read only even for a user with the right, and hide the measured and set columns from users
    // without it.
    TfmProtocolStorage2::ApplyRights();
    if (!FBoxModel)
        return;
    const bool right = IsRight && IsRight(kRightEdit);
    const bool edit = right && !FItem.Created;
    FBoxModel->SetEditable(edit);
    grData->setEditTriggers(edit ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                 : QAbstractItemView::NoEditTriggers);
    for (int c : {int(TDataBoxuModel::cIntOrig), int(TDataBoxuModel::cIntSet), int(TDataBoxuModel::cExtOrig),
                  int(TDataBoxuModel::cExtSet)})
        grData->setColumnHidden(c, !right);
}

void TfmProtocolStorage::ClearData()
{
    if (FBoxModel)
        FBoxModel->SetRows({});
}

// The check against the limits before printing works on these smoothed and possibly edited values,
// not on the measured ones kept in Original.
std::vector<double> TfmProtocolStorage::InsideValues() const
{
    std::vector<double> v;
    for (const TDataBoxu& r : FBoxModel->Rows())
        v.push_back(r.p[0]);
    return v;
}

void TfmProtocolStorage::RefreshPreview()
{
    if (!FBoxModel)
        return;
    const auto& rows = FBoxModel->Rows();
    // Value numbers behind the preview lines INT, EXT*, EXT and INT*; value 2 has no line.
    const int channel[4] = {0, 1, 3, 4};
    DrawPreview(int(rows.size()), [&](int i) { return rows[size_t(i)].time_Datalogger; },
                [&](int i, int line) { return rows[size_t(i)].p[channel[line]]; });
}

void TfmProtocolStorage::LoadProtocolData()
{
    const QString sn = piID->text().trimmed();
    TqorObject* box = FindBox();
    if (!box)
        return;
    RefreshPreview();
    // Each protocol is smoothed from its own data only.
    for (TFiFo& f : FFifo)
        f.Clear();
    const QDateTime start = FItem.dtStart, stop = FItem.dtStop;
    std::unique_ptr<TqorObjectData> data;
    try {
        // An invalid or reversed period skips the query. The data pointer then stays null, the row
        // count becomes 0, and the user gets the message about missing data below.
        if (start.isValid() && stop.isValid() && start <= stop) {
            TqorObjectListRequest r;
            r.From = start;
            bool wide = true;
            const QString table =
                ChooseObjectListTable(QSqlDatabase::database(FConnection, false), r, wide);
            data = box->GetObjectData(start, stop, table, wide ? 4 : 3);
        }
    } catch (const EqorError& e) {
        ShowPlain(e.Message());
        return;
    }
    const int n = data ? data->Count() : 0;
    if (n == 0) {
        // A period without rows still counts as loaded, so EnsureCurrentData does not read it
        // again before printing.
        DataLoaded(sn);
        ApplyRights();
        ShowPlain(U("Pro zadané období nejsou k dispozici naměřená data"));
        return;
    }
    auto value = [&](int element, int row) {
        return element < data->ElementCount() ? data->Value(element, row) : NAN;
    };
    auto state = [&](int element, int row) { return element < data->ElementCount() ? data->State(element, row) : -1; };
    const int channel[4] = {0, 1, 3, 4};
    // A missing value is left out of the average rather than taken as 0.
    auto add = [this](const double (&v)[4]) {
        for (int k = 0; k < 4; ++k)
            if (!std::isnan(v[k]))
                FFifo[k].AddValue(v[k]);
    };
    auto rowValues = [&](int row, double (&v)[4]) {
        for (int k = 0; k < 4; ++k)
            v[k] = value(channel[k], row);
    };

    // Values set in archived protocols of this box that were edited.
    struct RCorrected {
        qint64 From, To;
        QHash<qint64, QList<QPair<QVariant, QVariant>>> At;  // time -> (p0, p1)
    };
    // Keyed by protocol id and walked in rising order: where two protocols set a value for the
    // same time, the one with the higher id is applied last and its value stands.
    QMap<int, RCorrected> corrected;
    try {
        const TqorParams p{{QStringLiteral("sn"), sn},
                           {QStringLiteral("m"), true},
                           {QStringLiteral("a"), start},
                           {QStringLiteral("b"), stop}};
        auto protocols = transport_db::Open(
            FConnection,
            QStringLiteral("SELECT id, dtStart, dtStop FROM PELX_StorageProtocol WHERE object_sn = :sn AND modified = :m "
                           "AND dtStart <= :b AND dtStop >= :a ORDER BY id"),
            p);
        for (protocols->First(); !protocols->Eof(); protocols->Next())
            corrected.insert(protocols->Fields(0).AsInteger(),
                             {qor_object_data::ClockMsOf(protocols->Fields(1).Value()),
                              qor_object_data::ClockMsOf(protocols->Fields(2).Value()),
                              {}});
        if (!corrected.isEmpty()) {
            auto details = transport_db::Open(
                FConnection,
                QStringLiteral("SELECT d.id, d.time_datalogger, d.p0, d.p1 FROM PELX_StorageProtocol_detail d JOIN "
                               "PELX_StorageProtocol s ON s.id = d.id WHERE s.object_sn = :sn AND s.modified = :m AND "
                               "s.dtStart <= :b AND s.dtStop >= :a AND d.time_datalogger >= :a AND d.time_datalogger <= :b "
                               "ORDER BY d.id, d.time_datalogger"),
                p);
            for (details->First(); !details->Eof(); details->Next()) {
                auto it = corrected.find(details->Fields(0).AsInteger());
                if (it != corrected.end())
                    it->At[qor_object_data::ClockMsOf(details->Fields(1).Value())].append(
                        {details->Fields(2).Value(), details->Fields(3).Value()});
            }
        }
    } catch (const EqorError& e) {
        ShowPlain(e.Message());
        return;
    }

    // Prime the buffers with the first rows.
    for (int i = 0; i < std::min(n, kPrimeRows); ++i) {
        // With windows of 5 and first rows reading 4, 5, 6, 5, 5 the buffers are full before the
        // first grid point. That point adds row 0 again, which replaces the 4 by another 4, so its
        // mean is 5 over all five rows instead of 4 from row 0 alone.
        double v[4];
        rowValues(i, v);
        add(v);
    }
    std::vector<TDataBoxu> rows;
    // One step is added and the end is exclusive, so the last grid point lies at the stop or just
    // after it: 8:00 to 8:25 gives 8:00, 8:10, 8:20 and 8:30.
    const qint64 endMs = qor_object_data::WallClockMs(stop) + kStepMs;
    int i = 0;         // the current data row
    int consumed = 0;  // rows taken into the averages since the first
    for (qint64 t = qor_object_data::WallClockMs(start); t < endMs;) {
        TDataBoxu r;
        r.object_sn = data->object_sn.isEmpty() ? sn : data->object_sn;
        r.objectstate = i < int(data->ObjectState.size()) ? data->ObjectState[size_t(i)] : 0;
        r.savereason = i < int(data->SaveReason.size()) ? data->SaveReason[size_t(i)] : 0;
        r.time_date = data->Date(i);
        for (const int k : channel) {
            r.p[k] = value(k, i);
            r.s[k] = state(k, i);
        }
        r.time_Datalogger = WallClock(t);
        // The measured value is kept beside the mean, so the table and the archive still hold it
        // after p has been smoothed, corrected or edited by hand.
        r.Original = value(0, i);
        r.OriginalExt = value(1, i);
        double v[4];
        rowValues(i, v);
        // Values set in earlier protocols replace the measured ones.
        const qint64 at = data->TimeMs[size_t(i)];
        for (const RCorrected& c : corrected) {
            if (at < c.From || at > c.To)
                continue;
            // Looked up by the exact millisecond of the measured row; an unknown time gives an
            // empty list. A null p0 or p1 leaves the measured value in place, and of several
            // entries for one time the last that is not null wins.
            const auto found = c.At.value(at);
            Log(QStringLiteral(" detail change:%1").arg(found.size()), false);
            for (const auto& d : found) {
                if (!d.first.isNull()) {
                    r.Nastaveno = d.first.toDouble();
                    v[0] = r.Nastaveno;
                }
                if (!d.second.isNull()) {
                    r.NastavenoExt = d.second.toDouble();
                    v[1] = r.NastavenoExt;
                }
            }
        }
        add(v);
        for (int k = 0; k < 4; ++k)
            r.p[channel[k]] = FFifo[k].GetValue();
        rows.push_back(r);

        t += kStepMs;
        // Moves on to the first row at or after the next grid point and adds every row it passes,
        // so with one row a minute ten rows enter the averages between two points.
        while (i < n && data->TimeMs[size_t(i)] < t) {
            rowValues(i, v);
            add(v);
            ++consumed;
            ++i;
        }
        if (i >= n) {
            // The data ended before the protocol: the remaining grid points
            // take the last rows of the data again. The count of rows taken
            // stays the index of the current row, so each rewind lands at
            // the same tail.
            i = 0;
            // With 10 rows, consumed is 10 here and the loop leaves i at 8; the next point uses
            // row 8, rows 8 and 9 are added again, and the rewind comes back to 8. With 1 or 2
            // rows i becomes 0. So i is below n whenever the outer loop starts a point, which the
            // index into TimeMs needs.
            while (consumed > 2) {
                ++i;
                --consumed;
            }
            consumed = i;
        }
    }
    FBoxModel->SetRows(std::move(rows));
    grData->resizeColumnToContents(0);
    DataLoaded(sn);
    FItem.Modified = false;
    ApplyRights();
    RefreshPreview();
}

void TfmProtocolStorage::PrintClick()
{
    // Never a protocol without its box.
    if (FItem.object_sn.trimmed().isEmpty() || piID->text().trimmed().isEmpty()) {
        ShowPlain(U("Protokol není připraven, nelze tisknout ! "));
        return;
    }
    if (!EnsureCurrentData())
        return;
    if (!ValidateProtocolData())
        return;
    if (!FLoaded || !FItem.qorObject) {
        ShowPlain(U("Protokol není připraven, nelze tisknout ! "));
        return;
    }
    // A delivery note of this year already archived is printed again and
    // nothing more is written.
    int archived = 0;
    if (!FindArchived(archived, false)) {
        int id = 0;
        try {
            QSqlDatabase db = QSqlDatabase::database(FConnection, false);
            // InsertArchiveRow works on the same connection, so the header and the detail rows
            // share this transaction, and Commit is reached only after every row has been stored.
            TqorTransaction tr(db, U("Archivace protokolu"));
            id = InsertArchiveRow();
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO PELX_StorageProtocol_detail (id, time_datalogger, object_sn, p0, p1, "
                                     "p2, p3, p4, p5, orig0, orig1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            for (const TDataBoxu& r : FBoxModel->Rows()) {
                q.addBindValue(id);
                q.addBindValue(r.time_Datalogger);
                q.addBindValue(FLoadedSn);
                // LoadProtocolData fills p0, p1, p3 and p4 only, so p2 and p5 are NaN and go into
                // the archive as NULL.
                for (int k = 0; k < 6; ++k)
                    q.addBindValue(Nullable(r.p[k]));
                q.addBindValue(Nullable(r.Original));
                q.addBindValue(Nullable(r.OriginalExt));
                if (!q.exec())
                    throw EqorDatabaseError(U("Záznam protokolu nelze uložit: ") + q.lastError().text());
            }
            tr.Commit();
        } catch (const EqorError& e) {
            ShowPlain(e.Message());
            return;
        }
        ShowInfo(U("Založení protokolu"), U("Protokol čislo: ") + QString::number(FItem.ozn_dok) +
                                             U(" byl vygenerován a uložen do archivu"));
        ReloadArchive();
    }
    PrintTable();
}

void TfmProtocolStorage::PrintTable()
{
    if (FItem.object_sn.trimmed().isEmpty() || !FItem.qorObject || !FLoaded) {
        ShowPlain(U("Protokol není připraven, nelze tisknout ! "));
        return;
    }
    // The model has two base classes. The cast hands over its IqorDataTable part, the interface
    // through which the report columns are read, and not the address of the Qt model.
    PrintRows(*FBoxModel, [this](TqorParamList& pl) { pl.Add(pitDataSet, static_cast<const IqorDataTable*>(FBoxModel)); });
}

void TfmProtocolStorage::OpenArchivedProtocol(int id)
{
    // The archived protocol is resampled again from the measured data.
    if (!FillFromArchive(id))
        return;
    // FillFromArchive has set FItem.Created, so this makes the table read only. It has also filled
    // piID, from which the load takes the box.
    ApplyRights();
    LoadProtocolData();
    if (FLoaded)
        PrintTable();
}

std::unique_ptr<TfmProtocolStorage2> MakeProtocolStorage(QWidget* parent, TqorCustomer* customer, bool older)
{
    if (older)
        return std::make_unique<TfmProtocolStorage>(parent, customer);
    return std::make_unique<TfmProtocolStorage2>(parent, customer);
}

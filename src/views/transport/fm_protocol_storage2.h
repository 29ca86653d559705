#pragma once
// "Protokol skladování a přepravy termolabilního materiálu": find a
// delivery of the box customer, derive its transport period from the box's
// scans, check the inside temperatures, lock the rows, archive and print the
// protocol, and reprint archived ones.

#include "core/db/u_db_types.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

// How both protocol forms show and take a temperature of their data grid.
namespace protocol_cells {
// The inside temperature the protocol accepts, in °C.
constexpr double kInsideMin = 2.0;
constexpr double kInsideMax = 8.0;
// A value outside the accepted range (a gap is not).
bool OutsideRange(double v);
// The cell of a value: one decimal shown, the number edited, nothing for a gap.
QVariant ValueCell(double v, int role);
// A typed number, with a decimal comma or point.
bool ParseTyped(const QVariant& value, double& v);
}  // namespace protocol_cells

class IqorDataTable;
class QAction;
class QCheckBox;
class QCustomPlot;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSortFilterProxyModel;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTimeEdit;
class TqorCustomer;
class TqorDataSet;
class TqorDataSetModel;
class TqorObject;
class TqorParamList;
class TqorVarStorage;

// The protocol being prepared.
struct TDokladItem {
    int id = 0;
    QString pkj;
    int ozn_dok = 0;
    int rok = 0;
    QString object_sn, ridic, spz, trasa;
    QDateTime dtStart, dtStop;
    bool PrintTable = false;
    bool Modified = false;
    QVariant userid;
    QDateTime dtcreated, dtchanged;
    QString DatumTrasy;
    QDateTime RouteTime;  // the route date and time of the trip row
    bool SensorINT = true, SensorEXT = true, SensorINTD = false, SensorEXTD = true;
    TqorObject* qorObject = nullptr;  // not owned
    bool Created = false;
};

// One measured row of the protocol (ObjectDataUserC).
struct RProtocolRow {
    QDateTime time;
    int objectstate = 0;
    int savereason = 0;
    double v[6];
    bool lock = false;
};

// The data grid: "Datum", INT, EXT*, EXT, INT*, "Zamknuto"; values edited
// in place through the form (which writes them).
class TProtocolDataModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    static constexpr int kValueOfColumn[4] = {0, 1, 3, 4};
    void SetRows(std::vector<RProtocolRow> rows);
    const std::vector<RProtocolRow>& Rows() const { return FRows; }
    std::vector<RProtocolRow>& Rows() { return FRows; }
    void SetEditable(bool e) { FEditable = e; }
    // Writes a value; false refuses it (the form has told the user why).
    std::function<bool(int row, int value, double v)> WriteValue;

    int rowCount(const QModelIndex& = {}) const override { return int(FRows.size()); }
    int columnCount(const QModelIndex& = {}) const override { return 6; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

private:
    std::vector<RProtocolRow> FRows;
    bool FEditable = false;
};

class TfmProtocolStorage2 : public QDialog {
    Q_OBJECT
public:
    TfmProtocolStorage2(QWidget* parent, TqorCustomer* customer);
    ~TfmProtocolStorage2() override;

    // ---- search panel
    QLineEdit* edDoklad = nullptr;
    QPushButton* Button1 = nullptr;
    QDateEdit* dtTrasa = nullptr;
    QLineEdit* edTrasa = nullptr;
    QPushButton* XFButton1 = nullptr;
    QLineEdit* edPrikaz = nullptr;
    QPushButton* XFButton2 = nullptr;
    QSpinBox* seRokDok = nullptr;
    // ---- "Tvorba protokolu"
    QTabWidget* pcMain = nullptr;
    QTableView* DBGrid3 = nullptr;
    QLineEdit* edTripFilter = nullptr;
    QPushButton* btnProtocolPrepare = nullptr;
    QPushButton* XFButton3 = nullptr;
    QListWidget* cbSensors = nullptr;
    QWidget* propProtocol = nullptr;
    QLineEdit *piID = nullptr, *piDoklad = nullptr, *piPrikaz = nullptr, *piRidic = nullptr, *piSPZ = nullptr,
              *piTrasa = nullptr, *piDatumTrasy = nullptr;
    QDateEdit *deStart = nullptr, *deStop = nullptr;
    QTimeEdit *teStart = nullptr, *teStop = nullptr;
    QCheckBox* cbCreated = nullptr;
    QPushButton* btnUpdate = nullptr;
    QPushButton* btnShowProtocol = nullptr;
    QTableView* grData = nullptr;
    QCustomPlot* chPreview = nullptr;
    // ---- "Archv protokolů"
    QTableView* XDBGrid1 = nullptr;
    QLineEdit* edArchiveFilter = nullptr;
    QPushButton* XFButton4 = nullptr;
    // ---- "Konfigurace a nastavení"
    QSpinBox *seIntMin = nullptr, *seIntMax = nullptr, *seExtMin = nullptr, *seExtMax = nullptr;
    QLineEdit* edMask = nullptr;
    QSpinBox* seWindow = nullptr;  // the older form's window size
    // ---- "Přehled zpráv"
    QLineEdit* edMessageSource = nullptr;
    QPushButton* btnMessageFilter = nullptr;
    QTableView* grMessages = nullptr;
    // ---- "Log"
    QPlainTextEdit* mmLog = nullptr;
    // ---- bottom
    QPushButton* btnAction = nullptr;
    QPushButton* btnBack = nullptr;
    QAction *aEdit = nullptr, *aPost = nullptr, *aCancel = nullptr;

    // ---- what the form asks of the program (defaults: message boxes, the
    // main data module, the printing data module)
    std::function<void(const QString&)> ShowPlain;
    std::function<bool(const QString&)> AskWarning;            // Yes: true
    std::function<void(const QString& caption, const QString& text)> ShowInfo;
    std::function<bool(int bit)> IsRight;
    std::function<bool()> CheckEditRight;                       // rApplicationClose
    std::function<QVariant()> UserId;                           // null: nobody logged in
    std::function<void(TqorParamList&)> Print;

    // ---- the form's operations
    void SearchByDoklad();
    void SearchByTrasa();
    void SearchByPrikaz();
    // Prepares the focused trip: from its scans, or from the trip alone.
    void PrepareProtocol(bool fromTripOnly = false);
    virtual void LoadProtocolData();
    virtual bool ValidateProtocolData();
    // "Tisk protokolu".
    virtual void PrintClick();
    void PrintProtocol(int id);
    virtual void OpenArchivedProtocol(int id);
    void ReadSettings();
    bool SaveSettings();
    void SetEditing(bool editing);
    bool Editing() const { return FEditing; }
    void ReloadArchive();
    // The data grid editable by the right (IsRight asked anew).
    virtual void ApplyRights();

    const TDokladItem& Item() const { return FItem; }
    TProtocolDataModel* DataModel() const { return FDataModel; }
    TqorDataSet* Trips() const { return FTrips.get(); }
    QString ScaleText() const;
    QString Mask() const { return FMask; }
    // The PDF name of the protocol by the mask (placeholders in any case).
    QString PdfFileName() const;
    QString LastStatement() const { return FTripSql; }

protected:
    // What the older form changes.
    virtual bool WithYear() const { return true; }
    virtual QString EndScanCondition() const;
    virtual void FillFromScans(TqorDataSet& scans);
    virtual void ShowArchivedRow(TqorDataSet& row);
    void Log(const QString& text, bool stamped = true);
    void ShowProtocol();
    void ClearProtocolView();
    virtual void RefreshPreview();
    // The four lines of the preview (INT, EXT*, EXT, INT*) over `count` rows.
    void DrawPreview(int count, const std::function<QDateTime(int)>& time,
                     const std::function<double(int row, int line)>& value);
    // Empties the data the protocol shows.
    virtual void ClearData();
    // The box named in the inspector among the customer's objects (the data
    // emptied first); null after telling the user it is unknown.
    TqorObject* FindBox();
    // The data now shown are those of this box and the protocol's period.
    void DataLoaded(const QString& sn);
    // Rows of another box or period are loaded again before archiving;
    // false when that fails.
    bool EnsureCurrentData();
    // The inside values the check tests.
    virtual std::vector<double> InsideValues() const;
    // Appends the archive row of the protocol (inside the caller's
    // transaction); its id. Throws.
    int InsertArchiveRow();
    // Prints the protocol's rows with a chart drawn from them; addRows puts
    // the rows into the request.
    void PrintRows(const IqorDataTable& rows, const std::function<void(TqorParamList&)>& addRows);
    // Fills and shows the protocol from its archive row; false (told) when
    // there is none.
    bool FillFromArchive(int id);
    bool FindArchived(int& id, bool sameBoxAndPeriod) const;
    int SelectedArchiveId() const;
    TqorCustomer* FCustomer = nullptr;
    QString FConnection;
    TDokladItem FItem;
    std::unique_ptr<TqorVarStorage> FVars;
    TProtocolDataModel* FDataModel = nullptr;
    // What the data grid holds: the box and period it was loaded for.
    bool FLoaded = false;
    QString FLoadedSn;
    QDateTime FLoadedStart, FLoadedStop;
    bool FEverLoaded = false;
    int FScale[4] = {1, 10, 1, 35};
    QString FMask;
    bool FEditing = false;
    bool FFilling = false;

private:
    void Build();
    void BuildCreationTab(QWidget* page);
    void BuildArchiveTab(QWidget* page);
    void BuildSettingsTab(QWidget* page);
    void BuildMessagesTab(QWidget* page);
    void RunTripSearch(const QString& where, const TqorParams& params);
    void PeriodEdited();
    void SensorsChanged();
    bool WriteValue(int row, int value, double v);
    std::unique_ptr<TqorDataSet> FTrips;
    TqorDataSetModel* FTripModel = nullptr;
    QSortFilterProxyModel* FTripProxy = nullptr;
    std::unique_ptr<TqorDataSet> FArchive;
    QSortFilterProxyModel* FArchiveProxy = nullptr;
    std::unique_ptr<TqorDataSet> FMessages;
    QSortFilterProxyModel* FMessageProxy = nullptr;
    QString FTripSql;
};

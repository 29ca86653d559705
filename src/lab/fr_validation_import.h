#pragma once
// TfrValidationImport: measurements of the laboratory's 16 validation
// sensors brought into the validation set being edited, from a comma or
// "DM_" file, the laboratory's central database or the central server of
// customer 902; shown as a chart and a grid, sensors hidden or remapped,
// times corrected, and a new chart of the set made from a time window.
//
// A load reads the whole source first and replaces the memory table only
// when the source could be read: an unreadable file or a database that does
// not answer leaves the table as it was.

#include "core/db/u_dataset.h"
#include "lab/fm_cvlab_getdata.h"
#include "lab/fr_validation_chart.h"
#include "lab/u_validation_data.h"
#include "views/chart/u_chart.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QComboBox;
class QDateTimeEdit;
class QHeaderView;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QTableView;
class TqorObject;
class TValDataModel;

// The central server of customer 902: address and account are settings
// ("Wexa902Host", "Wexa902Port", "Wexa902Database" default "902_Wexa",
// "Wexa902User", "Wexa902Password"), none built in.
struct RRemoteDbSettings {
    QString Host;
    int Port = 5432;
    QString Database;
    QString User;
    QString Password;
};
RRemoteDbSettings RemoteValidationDbSettings();

class TfrValidationImport : public QWidget {
    Q_OBJECT
public:
    TfrValidationImport(QWidget* parent, TdmCV* dm);
    ~TfrValidationImport() override;

    void Initialize();

    // ---- the sources ------------------------------------------------------------
    bool LoadFile(const QString& fileName);       // "Nahrát ze souboru"
    bool LoadLabText(const QString& text);        // "Nahrát auto" after "Vybrat"
    bool LoadAuto();                              // "Nahrát auto"
    bool ImportRemote();                          // "Import"
    // ---- the corrections -----------------------------------------------------------
    void SetMeasurementDate();                    // "Nastavit datum měření"
    void ResetMapping();                          // "Def."
    bool ReplaceValues(const QString& fileName);  // "Nahradit hodnoty"
    void ToggleSensor(int i);
    int CreateChart();                            // "Založit nový graf"; -1 when not made
    QString MappingText() const;

    RValRows Rows() const;

    TqorObject* FqorObjectDestination = nullptr;  // not owned
    QPointer<QTabWidget> pnlValCharts;
    std::optional<QVector<TqorChartElement>> FqorObjectSource;
    TqorChart* FqorChart = nullptr;
    TqorDataSet* mdValChartData = nullptr;
    QString invisibleelement;
    std::array<QComboBox*, kValSensors> cbImportIdx{};
    RRemoteDbSettings RemoteSettings = RemoteValidationDbSettings();
    RLabDbSettings LabSettings = CvLabDbSettings();
    TValUserHooks Hooks;
    // The measured-data picker for a serial number: the chosen text, or
    // nullopt on "Zrušit". Default: the picker dialog.
    std::function<std::optional<QString>(const QString&)> PickMeasuredData;

    // Controls, by their component names.
    QDateTimeEdit* dtImportFrom = nullptr;   // "Importovat od:"
    QDateTimeEdit* dtImportTo = nullptr;     // "Importovat do"
    QLineEdit* edRemoteObject = nullptr;     // object box of "Import"
    QDateTimeEdit* dtRemoteFrom = nullptr;
    QDateTimeEdit* dtRemoteTo = nullptr;
    QDateTimeEdit* dtMeasureDate = nullptr;
    QSpinBox* seReplaceSensor = nullptr;
    QTableView* grData = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildUi();
    void Fill(const RValRows& rows);
    void AfterLoad();
    void PrepareChart();
    void ApplySensorVisibility();
    void Message(const QString& text);
    void ShowErrors(const QStringList& errors);

    QPointer<TdmCV> FDm;
    TValDataModel* FDataModel = nullptr;
    QHeaderView* FHeader = nullptr;
    TqorChartData FChartData;
    bool FSwapping = false;
    // The memory table's rows as numbers, while its data version holds.
    mutable RValRows FRows;
    mutable quint64 FRowsVersion = ~quint64(0);
};

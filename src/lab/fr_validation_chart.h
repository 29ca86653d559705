#pragma once
// TfrValidationChart: one validation chart of a validation set on its own
// tab: the 16 sensors drawn in validation mode, the chart window and the
// stable-state window, the statistics of the protocol, corrections of the
// stored rows and the two exports.
//
// The frame reads and writes only its own chart's rows (object_number,
// set_id, chart_id); every correction is one bound statement or one
// transaction over them.

#include "core/db/u_dataset.h"
#include "lab/dm_cv.h"
#include "lab/u_validation_data.h"
#include "views/chart/u_chart.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QCPItemStraightLine;
class QDateTimeEdit;
class QHeaderView;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QTableWidget;

// The validation source: the chart elements of object 1 of the laboratory's
// customer 900; nullopt when that customer is not connected. Tests replace
// the finder.
std::optional<QVector<TqorChartElement>> ValidationSourceElements();
extern std::function<std::optional<QVector<TqorChartElement>>()> ValidationSourceFinder;

// What the frames ask of the user; tests replace them.
struct TValUserHooks {
    std::function<void(const QString&)> ShowMessage;
    std::function<bool(const QString&)> AskYesNo;
    // A file to write (caption, proposed name, filter); empty: cancelled.
    std::function<QString(const QString&, const QString&, const QString&)> SaveFileName;
    // A file to read (caption, filter); empty: cancelled.
    std::function<QString(const QString&, const QString&)> OpenFileName;
    // Defaults: the program's dialogs.
    static TValUserHooks Dialogs(QWidget* parent);
};

class TfrValidationChart : public QWidget, public IqorValChartFrame {
    Q_OBJECT
public:
    TfrValidationChart(QWidget* parent, TdmCV* dm);
    ~TfrValidationChart() override;

    // ---- IqorValChartFrame ------------------------------------------------------
    QWidget* Widget() override { return this; }
    bool Initialize(TqorObject* aObject, int aSetId, int aChartId, bool aEnglish, const QString& aTitle) override;
    void DeInitialize() override;
    void BeforePrint() override;
    void AfterPrint() override;
    void PaintChart(QPainter& painter, const QRectF& rect) override;

    // The same by the chart's key and the validated object's description.
    bool InitializeFor(const QString& aObjectSn, const QString& aDescription, int aSetId, int aChartId, bool aEnglish,
                       const QString& aTitle);

    void OpenData();
    void RefreshChart();
    void UpdateChartWindow();
    void ApplySensorVisibility();
    void ApplyAxisScale();
    void ShowCursorValues(const QDateTime& aTime);

    // ---- actions, as the buttons and the menu run them --------------------------
    void Recalculate();                        // "Přepočet hodnot"
    void ToggleSensor(int i);                   // the header glyph of sensor i
    void SetChartStart(const QDateTime& t);     // "Začátek grafu"
    void SetChartEnd(const QDateTime& t);       // "Konec grafu"
    void SetStableStart(const QDateTime& t);
    void SetStableEnd(const QDateTime& t);
    void ClearStable();
    void SetStartFromRow();                     // "Nastavit začátek"
    void SetEndFromRow();                       // "Nastavit konec"
    bool MakeAverage();                         // "AVG"
    bool ApplyAverage();                        // "Provést"
    int ApplyOffset(const QDateTime& from);     // "Přepočítat" (invalid from: all rows)
    int ShiftTime();                            // "Posun času grafu"
    int CopySensor();                           // "Kopírovat"
    int SetMeasurementDate();                   // "Nastavit datum měření"
    void CopyRecord();                          // "Kopie záznamu"
    bool DeleteChart();                         // "Vymazání grafu"
    void ValuesToText(const QDateTime& D);      // "Hodnoty do textu" at the time D
    bool ExportCsv(const QString& fileName);
    bool ExportVal(const QString& fileName);
    void PickPredefinedText(bool prubeh);       // double click on a memo

    // ---- state ---------------------------------------------------------------------
    TqorChart* FqorChart = nullptr;
    TqorObject* FqorObject = nullptr;
    QString FObjectSn;
    std::optional<QVector<TqorChartElement>> FSource;
    int FChartId = 0;
    int FSetId = 0;
    QDateTime FCursorDateTime;
    QCPItemStraightLine* FChartStableStart = nullptr;
    QCPItemStraightLine* FChartStableStop = nullptr;
    TqorSerie* FSeriesAvg = nullptr;
    bool English = false;

    TqorDataSet* tbChart = nullptr;      // the chart row
    TqorDataSet* tbChartData = nullptr;  // its data rows, by time
    // The rows by time as numbers (RecNo from 1), read with the chart.
    const RValRows& Rows() const;
    QString ObjectSn() const;
    TValUserHooks Hooks;

    // Controls, by their component names.
    QTabWidget* pcChart = nullptr;
    QWidget* tsGraf = nullptr;
    QWidget* tsData = nullptr;
    QTableView* grData = nullptr;
    QTableWidget* vgValues = nullptr;
    QLabel* lbCursorTime = nullptr;
    QLabel* lbSensorMin = nullptr;
    QLabel* lbSensorMax = nullptr;
    QLineEdit* edScaleMin = nullptr;
    QLineEdit* edScaleMax = nullptr;
    QComboBox* cbSensor = nullptr;  // "vše", 0 … 15
    QSpinBox* seAvgPoints = nullptr;
    QCheckBox* cbAvgShow = nullptr;
    QLineEdit* edPosun = nullptr;
    QDateTimeEdit* dtPosunOd = nullptr;
    QSpinBox* seTimeShift = nullptr;
    QComboBox* cbCopyFrom = nullptr;
    QComboBox* cbCopyTo = nullptr;
    QDateTimeEdit* dtMeasureDate = nullptr;
    QPlainTextEdit* memPlanMereni = nullptr;
    QPlainTextEdit* memPrubehMereni = nullptr;
    QMenu* pmChart = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildUi();
    QWidget* BuildCard();
    void LoadCard();
    void EditChart();
    void SetChartField(const QString& field, const QVariant& value);
    QDateTime ChartTime(const char* field) const;
    int SelectedSensor() const;  // -1 for "vše"
    int ExecCorrection(const QString& sql, const TqorParams& params);
    void RefreshData();
    void LoadRows();
    void ShowDataRows();
    void Message(const QString& text);
    bool Ask(const QString& text);
    std::array<RValSeries, kValSensors> SeriesPoints() const;

    QPointer<TdmCV> FDm;
    QString FConnectionName;
    QList<QPair<QLineEdit*, QString>> FCardEdits;
    bool FLoadingCard = false;
    QDateTime FMenuTime;
    class TValDataModel* FDataModel = nullptr;
    QHeaderView* FHeader = nullptr;
    TqorChartData FChartData;
    RValRows FRows;
    QCPTextElement* FTitle = nullptr;  // owned by the chart's layout
    QString FDefaultTitle;
};

// The data module's chart frame factory: a frame filling the tab page.
TfrValidationChart* CreateValidationChartFrame(QWidget* page, TdmCV& dm);

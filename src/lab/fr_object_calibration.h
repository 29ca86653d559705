#pragma once
// The object editor's page "Kalibrace": the laboratory's workplace for
// calibrating the object's sensors on the laboratory data module (dmCV),
// bound to the object on the first visit of the page. "Přehled" lists the
// object's calibration sets, their sensors and points and the object's
// laboratory record; "Kalibrace" takes the readings of one point (reference
// and sensor, by hand or with the manual countdown), its type B inputs, the
// reference standard, fixture and method, and computes the point.

#include <QDateTime>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTimer;
class QWidget;
class IqorObjectEditPage;
class TdmCV;
class TfrmObjectEdit;

// A reading field: a number shown with a fixed count of decimals. Enter is
// reported; Up and Down step by one unit of the last decimal.
class TqorCvReadingEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TqorCvReadingEdit(QWidget* parent = nullptr);
    // The display format ("0.00;-0.00") and its count of decimals.
    void SetFormat(const QString& format, int decimals);
    const QString& DisplayFormat() const { return FFormat; }
    int Decimals() const { return FDecimals; }
    // The number typed (decimal comma or point); false when it is none.
    bool Value(double& value) const;
    void SetValue(double value);
    void Step(int direction);

Q_SIGNALS:
    void EnterPressed();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QString FFormat;
    int FDecimals = 0;
};

class TfrObjectCalibration : public QObject {
    Q_OBJECT
public:
    TfrObjectCalibration(TfrmObjectEdit& editor, QGroupBox* box);
    ~TfrObjectCalibration() override;

    // The display format of a resolution text and its decimals: "1" gives
    // "0;-0" and 0, "0,5" "0.0;-0.0" and 1, "0,01" "0.00;-0.00" and 2.
    static QString ReadingFormat(const QString& resolution, int& decimals);
    // The laboratory's name offered for "Místo" (a setting of the
    // configuration file, "LabName"; a default when none).
    static QString LabName();

    // Binds the data module to the editor's object (first visit).
    void Bind();
    bool Bound() const { return FDm != nullptr; }
    TdmCV* Dm() const { return FDm; }

    // Buttons of "Přehled".
    void NewSet();
    void AddElement();
    void DeleteElement();
    void AddElementPoint();
    void ActualizeObject();
    // The reference standard, fixture and method of the current point.
    void ChooseEtalon(const QString& number);
    void ChoosePripravek(const QString& name);
    void ChooseMetod(const QString& type);
    // The reading pair in the two fields, stored at Now().
    void StoreReadings();
    void Recalculate();
    void RefreshChart();
    // One second of the manual countdown.
    void ManualTick();
    int ManualCount() const { return FManualCount; }
    // The object's save, steps 12: the set and the object record posted.
    void SaveStep12();
    void Close();

    // What the page asks of the program (tests replace them).
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    // Plays a tone and calls done when it has ended.
    std::function<void(int hz, int ms, std::function<void()> done)> Beep;

    // Components by name.
    QTabWidget* pcCalibration = nullptr;
    QWidget* tsCalOverview = nullptr;     // "Přehled"
    QWidget* tsCalWork = nullptr;         // "Kalibrace"
    QTableView* grCalSets = nullptr;
    QTableView* grCalElements = nullptr;
    QTableView* grCalElementPoints = nullptr;
    QPlainTextEdit* mCalConditions = nullptr;
    QPushButton* btnCalConditionsPost = nullptr;
    QPushButton* btnCalConditionsCancel = nullptr;
    QPushButton* btnCalNewSet = nullptr;
    QPushButton* btnCalAddElement = nullptr;
    QPushButton* btnCalDeleteElement = nullptr;
    QPushButton* btnCalAddPoint = nullptr;
    QPushButton* btnCalActualize = nullptr;
    QLabel* lCalSet = nullptr;
    QTableView* grCalSensors = nullptr;
    QTableView* grCalPoints = nullptr;
    QCustomPlot* chCalReadings = nullptr;
    QTableView* grCalEtalonValues = nullptr;
    QTableView* grCalSensorValues = nullptr;
    TqorCvReadingEdit* edCalEtalon = nullptr;
    TqorCvReadingEdit* edCalSensor = nullptr;
    QGroupBox* gbCalUncB = nullptr;
    QLineEdit* edUnc[6] = {};
    QCheckBox* cbUncResolution = nullptr;
    QTabWidget* pcCalDetail = nullptr;
    QComboBox* cbCalEtalon = nullptr;
    QLineEdit* edEtalonRange = nullptr;
    QComboBox* cbCalPripravek = nullptr;
    QLineEdit* edPreparationRange = nullptr;
    QLineEdit* edPlaceTemperature = nullptr;
    QComboBox* cbCalMetod = nullptr;
    QLineEdit* edMetodName = nullptr;
    QComboBox* cbPlaceMeasure = nullptr;
    QTableWidget* vgLog = nullptr;
    QTableWidget* vguLog = nullptr;
    QCheckBox* cbManualReading = nullptr;
    QLabel* lManualCountdown = nullptr;
    QPushButton* btnCalRecalc = nullptr;
    QTimer* tmManual = nullptr;

private:
    struct RPointEdit {
        QWidget* Editor;
        QString Field;
    };
    void BuildOverview(QWidget* page);
    void BuildWork(QWidget* page);
    QWidget* BuildSettings(QWidget* parent);
    void LoadObjectRecord();
    void LoadSet();
    void LoadPoint();
    void StorePointField(const QString& field, const QVariant& value);
    void PointEditFinished(QLineEdit* editor, const QString& field);
    void UpdateFormats();
    void ManualToggled(bool on);
    void Message(const QString& text);
    int Ask(const QString& text);
    void FillLists();

    TfrmObjectEdit& FEditor;
    QPointer<TdmCV> FDm;
    QList<QPair<QLineEdit*, QString>> FObjectEdits;  // cv_object fields
    QList<RPointEdit> FPointEdits;
    bool FLoading = false;
    int FManualCount = 0;
    bool FBeeping = false;
};

std::unique_ptr<IqorObjectEditPage> MakeObjectCalibrationPage(TfrmObjectEdit& editor, QWidget* page, QGroupBox* box);
void RegisterObjectCalibrationPage();
// The page of an editor made by the maker above; null when it has none.
TfrObjectCalibration* ObjectCalibrationFrame(TfrmObjectEdit& editor);

#pragma once
// TdmCV: the calibration and validation data module. It owns every dataset
// over the laboratory's tables (cv_*, ValidationText, AddressBook), the
// reports over them and the operations that create and number laboratory
// records. One instance, dmCV, is created on first use (CreateDmCV) and
// freed by FreeDmCV; windows hold it through the guarded pointer, so a
// window never works on a freed module.
//
// The module re-links its master-detail chains by what it is bound to: one
// customer's protocols (SetCustomer), one object's sets and validations
// (SetObject), a protocol while it prints, or one plan's sets (plan window).
// A window that re-links a chain restores it when it closes.

#include "core/db/u_dataset.h"
#include "lab/u_cv_calc.h"
#include "printing/report/u_report.h"

#include <QDateTime>
#include <QImage>
#include <QSqlDatabase>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QTabWidget;
class QWidget;
class TqorCustomer;
class TqorObject;
class TqorObjectElement;
class TqorXmlRecord;
struct RCvNumberedInsert;

// A validation chart frame as the data module drives it; the validation
// chart window provides the implementation (ValChartFrameFactory).
class IqorValChartFrame {
public:
    virtual ~IqorValChartFrame() = default;
    virtual QWidget* Widget() = 0;
    // The chart's (object_number, set_id, chart_id); false when the frame's
    // chart table cannot find that key.
    virtual bool Initialize(TqorObject* aObject, int aSetId, int aChartId, bool aEnglish, const QString& aTitle) = 0;
    // May ask to save the chart's changes.
    virtual void DeInitialize() = 0;
    virtual void BeforePrint() = 0;
    virtual void AfterPrint() = 0;
    // Draws the chart into a rectangle of a report page.
    virtual void PaintChart(QPainter& painter, const QRectF& rect) = 0;
};

// A report dataset of the dataset's current row only (one record).
class TqorCurrentRowDataset : public TqorReportDataset {
public:
    TqorCurrentRowDataset(QString userName, TqorDataSet* ds) : TqorReportDataset(std::move(userName)), m_ds(ds) {}
    void First() override { m_pos = 0; }
    void Next() override { ++m_pos; }
    bool Eof() const override { return m_pos > 0 || !m_ds || !m_ds->Active() || m_ds->RecNo() < 0; }
    int RecordCount() const override { return Eof() && m_pos == 0 ? 0 : 1; }
    int RecNo() const override { return m_pos; }
    bool HasField(const QString& field) const override { return m_ds && m_ds->FieldIndex(field) >= 0; }
    QVariant Value(const QString& field) const override;

private:
    TqorDataSet* m_ds;
    int m_pos = 0;
};

// A cursor over a module dataset; a dataset not opened yet has no rows.
class TqorCvCursor : public TqorCursorDataset<TqorDataSet> {
public:
    using TqorCursorDataset<TqorDataSet>::TqorCursorDataset;
    void First() override
    {
        if (DataSet() && DataSet()->Active())
            DataSet()->First();
    }
    void Next() override
    {
        if (DataSet() && DataSet()->Active())
            DataSet()->Next();
    }
    bool Eof() const override { return !DataSet() || !DataSet()->Active() || DataSet()->Eof(); }
    int RecordCount() const override { return DataSet() && DataSet()->Active() ? DataSet()->RecordCount() : 0; }
    int RecNo() const override { return DataSet() && DataSet()->Active() ? DataSet()->RecNo() : 0; }
};

enum class TCvMode { cmUnbound, cmCustomer, cmObject };

class TdmCV : public QObject {
    Q_OBJECT
public:
    // Binds the module to a customer database (a Qt connection name of the
    // main thread), fills the order states and opens nothing yet.
    explicit TdmCV(const QString& connectionName, QObject* parent = nullptr);
    ~TdmCV() override;

    // ---- datasets -----------------------------------------------------------
    TqorDataSet* tbCvObject;         // cv_object (protocol link, or the bound serial)
    TqorDataSet* tbCvObjectLU;       // cv_object of the current set (reports)
    TqorDataSet* tbCvSet;
    TqorDataSet* tbCvElement;
    TqorDataSet* tbCvElementPoint;
    TqorDataSet* tbCvDataSensor;     // readings of the calibrated sensor
    TqorDataSet* tbCvDataEtalon;     // readings of the reference standard
    TqorDataSet* tbCvProtocol;
    TqorDataSet* tbCvProtocolLink;
    TqorDataSet* tbCvValidation;
    TqorDataSet* tbCvValidationChart;
    TqorDataSet* tbCvValidationChartData;
    TqorDataSet* tbValidationText;
    TqorDataSet* tbCvOrder;
    TqorDataSet* tbCvOrderItems;
    TqorDataSet* tbCvOrderFiles;
    TqorDataSet* tbCvKvk;
    TqorDataSet* tbCvKvkDetailM;     // main rows of a plan
    TqorDataSet* tbCvKvkDetailD;     // their detail rows
    TqorDataSet* tbAddressBookM;     // statutory addresses
    TqorDataSet* tbAddressBookD;     // departments of the current one
    TqorDataSet* tbCustomer;         // customer look-up (customer_id, name)
    TqorDataSet* qSetNotAssigned;    // the customer's sets in no protocol
    TqorDataSet* qProtocolEtalons;
    TqorDataSet* qProtocolMethods;
    TqorDataSet* qValEtalons;
    TqorDataSet* qValMethods;
    TqorDataSet* mdOrderStates;      // order_state, text

    // ---- reports (dataset names are a contract with the templates) ------------
    TqorReport frxMain;    // calibration and validation protocols
    TqorReport frxReport1; // order
    TqorReport frxReport2; // plan

    // ---- module state ---------------------------------------------------------
    QString FFilterTextType;
    quint32 FSelected_SetId = 0;
    TqorObject* FqorObject = nullptr;      // not owned
    TqorCustomer* FCustomer = nullptr;     // not owned
    QString Object_sn;
    QPointer<QTabWidget> FPageControl;
    std::function<void(QObject* sender, const QString& field)> FOnValidationChangeEvent;
    std::vector<IqorValChartFrame*> FValCharts;  // frames in tab order (freed with their tabs)
    std::unique_ptr<TqorXmlRecord> FValXmlCfg;   // settings of the current cv_validation row
    QImage ValImage1;
    bool English = false;

    TCvMode Mode() const { return FMode; }
    const QString& ConnectionName() const { return FConnectionName; }

    // ---- binding --------------------------------------------------------------
    void SetCustomer(TqorCustomer* aFCustomer);
    // False (after the six-digit message) when the serial is not 6 characters.
    bool SetObject(TqorObject* aQORObject);
    int ActualizeObject(TqorObject* aQORObject, bool aValidation);
    void CalActualizeObject();
    // The plan window's chains: sets of the current plan and their elements
    // while it is open, back to the sets of cv_object when it closes; the
    // orders follow the current plan while it is shown (aLinked), else all.
    // Open datasets stay open on the new chain.
    void LinkSetsToPlan();
    void LinkSetsToObject();
    void LinkOrderToPlan(bool aLinked);

    // ---- calibration records -------------------------------------------------
    bool CreateCalibrationSet(int aKVK_id);
    // One element row for aOE; with null the element picker chooses.
    void AddElement(TqorObjectElement* aOE);
    void CalAddAllElements();
    void DeleteElement();
    bool AddElementPoint(const QString& aPointName);
    void addPoint(const QDateTime& aTime, double aSensor, double aEtalon);
    // Computes the current point; false after a refusal (its message shown,
    // nothing written). The nine + six detail values go to *detail.
    bool Calc(RCvCalcDetail* detail = nullptr);
    static int GetDecimalPlaces(const QString& aValue) { return CvDecimalPlaces(aValue); }

    // ---- protocols -----------------------------------------------------------
    bool AddProcotol();
    void CalibrationToProtocol();
    void AllCalibrationToProtocol();
    void CalibrationDeleteFromProtocol();
    void RefreshSetNotAssigned();
    // The current protocol to the preview or straight into its PDF file;
    // false when refused (type) — other failures throw.
    bool PrintProtocol(bool aEnglish, bool aPreview);
    // The file a protocol is exported to.
    QString ProtocolPdfFileName() const;

    // ---- validation ----------------------------------------------------------
    bool CreateValidationSet();
    // Rows of aValChartData (time, p0..p15) between aFrom and aTo; the number
    // of copied rows, -2 after a failure (nothing stored).
    int CreateValidationChart(TqorDataSet* aValChartData, const QDateTime& aFrom, const QDateTime& aTo,
                              const QString& aInvisibleelement, const QString& FieldMapping);
    void ValOpenCharts(QTabWidget* APageControl, bool aForced);
    void ValCloseCharts();
    void ValDeleteChart(IqorValChartFrame* aChart);
    void ValBeforePrint();
    void ValAfterPrint();
    // Reference and method queries of a validation protocol.
    void OpenValidationReferences(const QString& object_number, int calp_set_id, int valp_set_id);

    // ---- predefined texts ----------------------------------------------------
    void SetTextType(const QString& aType);
    QString GetPredefinedText(const QString& aTextType);
    bool SetPredefinedText(const QString& aTextType, const QString& aName, const QString& aValue);

    // ---- what the module asks of the program (tests replace them) ------------
    // A plain message box.
    std::function<void(const QString&)> ShowMessage;
    // The element picker: the object elements chosen for a set.
    std::function<QList<TqorObjectElement*>(TqorObject*)> PickElements;
    // The predefined-text picker: the chosen text, or nullopt on "Zrušit".
    std::function<std::optional<QString>(TdmCV&)> PickPredefinedText;
    // Shows the prepared protocol (default: the preview window).
    std::function<void(TqorReport&)> ShowReport;
    // Creates a validation chart frame on a tab page; none: no charts open.
    std::function<IqorValChartFrame*(QWidget* page, TdmCV& dm)> ValChartFrameFactory;
    // The folder "PDF/" is placed in.
    std::function<QString()> OutputFolder;
    // The laboratory's responsible person of new protocols (a setting).
    QString ResponsiblePerson;
    // The customer whose rules apply to prints (default: the bound one).
    std::function<int()> RuleCustomerId;
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    std::function<int(int n)> Random;

    // Opens every dataset of the module in its current chains.
    void OpenAll();

Q_SIGNALS:
    void BindingChanged();

private:
    TqorDataSet* NewQuery(const char* name, const QString& sql, const QString& updateTable);
    // Points a detail at a master: its SQL, the master columns it takes and
    // their current values; a detail that was open is open again after.
    void Link(TqorDataSet* detail, TqorDataSet* master, const QString& masterFields, const QString& sql);
    void LinkCustomerMode();
    void LinkObjectMode();
    void LinkSetToObject();
    void Message(const QString& text);
    QSqlDatabase Db() const;
    QStringList Strings(const QString& sql, const TqorParams& params) const;
    int MaxInt(const QString& sql, const TqorParams& params) const;
    // Stores a numbered row of the table by the step (its Undo set here);
    // false, with the failure text and the reason shown, when it failed.
    bool InsertNumbered(TqorDataSet* table, RCvNumberedInsert& step, const QString& failure);
    void FillCalibrationElement(TqorObjectElement* oe, bool fixedPt1000);
    TqorObject* CustomerObjectBySn(const QString& sn) const;
    void FillProtocolAddress(const QString& objectNumber);
    void AppendLink(const QString& objectNumber, int setId);
    void RegisterReportDatasets();
    void ValidationScrolled();
    int CustomerId() const;

    QString FConnectionName;
    TCvMode FMode = TCvMode::cmUnbound;
    std::vector<std::unique_ptr<TqorReportDataset>> FReportDatasets;
    TqorReportDataset* frxValChart = nullptr;  // its record number picks the chart frame
};

// The one instance; null until CreateDmCV.
extern QPointer<TdmCV> dmCV;
// Creates dmCV on the current customer's database when it does not exist.
// False when there is no current customer with a database.
bool CreateDmCV();
void FreeDmCV();
// The laboratory's responsible person from the configuration file
// ("LabResponsiblePerson" of its application settings); empty when none.
QString LabResponsiblePerson(const QString& configFileName);

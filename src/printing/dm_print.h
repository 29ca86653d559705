#pragma once
// The printing data module: the report engine, the print kinds and the
// loaded report templates. Created once by main() right after the main data
// module and freed at exit.
//
// A caller builds a TqorParamList (its first item below 19 is the print
// kind), hands it to AddNewTask and frees it afterwards. Kinds 1, 2 and 9
// are prepared and shown (or exported) inside AddNewTask; for the other
// kinds the caller prepares and shows frxMain right after.

#include "core/data/u_param_list.h"
#include "printing/report/u_report.h"
#include "printing/u_print_types.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class IqorDataTable;
class QIODevice;
class TMemTree;
class TMemTreeNode;
class TqorChart;
class TqorCustomer;
class TqorDataSet;
class TqorLocationBase;
class TqorObject;
class TqorObjectElement;

class TdmPrint : public QObject {
    Q_OBJECT
public:
    explicit TdmPrint(QObject* parent = nullptr);
    ~TdmPrint() override;

    // The one entry for printing. aGuiInfo is accepted and not used.
    // Failures (a missing item, an unknown serial number, a template that
    // cannot be read, a report error) reach the caller as exceptions.
    void AddNewTask(TqorParamList* aParamList, bool aGuiInfo = true);
    // Prepares frxMain and shows it (ShowReport): what callers of the kinds
    // that do not show themselves do after AddNewTask.
    void PrepareAndShow();
    // Chooses the request's template and loads it into frxMain.
    void SelectReportTemplate(TqorParamList* aParamList);
    // The template name the request gets (the rule of SelectReportTemplate).
    QString ReportTemplateName(TqorParamList* aParamList);
    // Page orientation and band sizes; the style field of a kind-2 layout, 0 otherwise.
    int SetupReportLayout(TqorParamList* aParamList);
    // The English storage-log page of the loaded object chart template.
    void ApplyStorageLogPage();
    // The text of one measured value: " --- " for states 2 and 4, "%.1f"
    // for analog show types (below 16), else the digital state text.
    static QString ReportValueText(int aShowType, int aState, double aValue);

    // The report script function this module registers at creation.
    static constexpr const char* kGetTextFromValueDeclaration =
        "function GetTextFromValue( aValue : real; aShow_Type : integer; aState : Integer) : string;";
    static constexpr const char* kGetTextFromValueCategory = "ObjectFunction";

    // The report, its datasets and the state of the request being printed.
    TqorReport frxMain;
    TqorUserDataset frxUDS_Count{QStringLiteral("frxUDS_Count")};
    TqorUserDataset frxUDS_Level1{QStringLiteral("frxUDS_Level1")};
    TqorUserDataset frxUDS_Level2{QStringLiteral("frxUDS_Level2")};
    TqorUserDataset frxUDS_Level3{QStringLiteral("frxUDS_Level3")};
    TqorTableDataset frxDS_Level1{QStringLiteral("frxDS_Level1")};
    TqorReportTable mem_SAVG;
    TqorTableDataset frxDS_SAVG{QStringLiteral("frxDS_SAVG")};

    TqorParamList* FparamList = nullptr;      // not owned
    std::vector<TqorObject*> FRecords;        // printed objects, row n of frxUDS_Count
    TMemTree* FTree = nullptr;                // not owned
    std::vector<TMemTreeNode*> FTreeNodes;    // not owned
    int JournalObjectFilter = 0;

    // What the module asks of the rest of the program; each has a working default.
    // The current customer (default: the main window's, else the printed object's).
    std::function<TqorCustomer*()> CurrentCustomer;
    // Shows the prepared report (default: the preview window). Tests export instead.
    std::function<void(TqorReport&)> ShowReport;
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    // A whole number from 0 to n - 1.
    std::function<int(int n)> Random;
    // The operating system's login name (empty when it cannot be read) and the computer's name.
    std::function<QString()> LoginName;
    std::function<QString()> ComputerName;
    // Selects the journal into the table bound as frxDS_Level1 (default: the
    // main data module's SelectJournal into mdJournal). Arguments: period,
    // object id (null for any), journal type (null for any), serial numbers.
    std::function<void(const QDateTime&, const QDateTime&, const QVariant& objectId, const QVariant& journalType,
                       const QString& serials)>
        SelectJournal;

    // The customer whose rules apply: CurrentCustomer, else the printed object's.
    TqorCustomer* ActualCustomer() const;
    int ActualCustomerId() const;

private:
    // OnGetValue and OnBeforePrint of frxMain (report variables and memo rules).
    bool GetValue(const QString& name, QVariant& value);
    void BeforePrint(TqorReportComponent& component);
    // The value of a report variable; known is false for a name no rule has.
    QVariant VariableValue(const QString& name, bool& known);
    static TqorParamItem* Item(TqorParamList* pl, int type);
    QString PrintedDate(bool time);
    TqorObject* CurrentObject() const;
    TqorLocationBase* CurrentLocation() const;
    TMemTreeNode* CurrentLocationNode() const;
    TqorObject* CurrentLevel2Object() const;
    TqorObjectElement* CurrentLevel3Element() const;
    QString ObjectElementText(const QString& key, bool elementSide);
    QString ObjectElementXmlText(const QString& key, bool elementSide);
    QString KvkText(const QString& key);
    void FillCrossTable(TqorReportCrossTab& c, bool allLocations);
    void FillKvkCrossTable(TqorReportCrossTab& c);
    QString ValueColumnText(const QString& name);

    void PrintObjectData();
    void PrintObjects();
    void PrintOverview(int kind);
    void PrintLabels(int kind);
    void PrintJournal();
    void PrintStorageProtocol();
    void Show();
    void HangChart(TqorObject* object, TqorChart* chart);
    void BindLevel1(TqorParamItem* item22);
    void ResetRequest();
    QDateTime PeriodBound(int index) const;

    std::unique_ptr<IqorDataTable> FLevel1Table;  // adapter of the request's dataset
    std::unique_ptr<IqorDataTable> FJournalTable;  // adapter over mdJournal
    QString FLayoutText;                           // item 21 of a kind-2 request
    int FLevel3Count = 0;
};

// The one instance; null until main() creates it.
extern QPointer<TdmPrint> dmPrint;

// The fields of a kind-2 layout text ("0|1|2|1|0|1"), 1-based; a missing or
// non-numeric field reads 0.
int LayoutField(const QString& layout, int field);

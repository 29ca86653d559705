#pragma once
// TfrmKVK "KVK": the calibration and validation plans of the current
// customer's orders. A plan groups the calibration sets made for one order;
// the window makes a plan for an order, makes sets from the objects' own
// plans (TfmKVKObjects), attaches the sets of a calibration protocol and
// prints the plan. While it is open the laboratory data module shows the
// sets of the current plan; closing gives the module its object chains back.

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QCheckBox;
class QPushButton;
class QTabWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TdmCV;
class TqorCustomer;
class TqorObject;
class TqorObjectElement;

// The plan's flags as the plan print shows them.
struct RKvkFlags {
    bool info[10] = {};  // info1 .. info9 (index 0 unused)
};
// "btk" of the plan print: "BTK" when info1 is set, else one blank.
QString KvkReportBtk(const RKvkFlags& f);
// "conditions": the lines of the set flags info2 .. info6, each ended by CR LF.
QString KvkReportConditions(const RKvkFlags& f);

class TfrmKVK : public QDialog {
    Q_OBJECT
public:
    // Needs dmCV (CreateDmCV before) and binds it to the customer.
    explicit TfrmKVK(TqorCustomer* customer, QWidget* parent = nullptr);
    ~TfrmKVK() override;

    // Makes the plan of an order current, creating it when automatic or when
    // the user agrees; false when the user declines.
    bool SetOrderId(int aOrderId, const QDateTime& aDate, bool automatic);
    int FOrderId = 0;

    // "Vytvořit set do KVK": the object picker, modal.
    void CreateSets();
    // "Přiřadit kalib. protokolo KL".
    void AttachProtocol();
    // "Tisk".
    void Print();

    // Hooks (tests replace them): a question with Yes and No (true: Yes), an
    // information box with Yes and No, a notice, a text asked, and the
    // prepared report shown.
    std::function<bool(const QString&)> Ask;
    std::function<bool(const QString&)> Confirm;
    std::function<void(const QString&)> ShowMessage;
    std::function<bool(const QString& caption, const QString& prompt, QString& text)> InputQuery;
    std::function<void()> ShowReport;
    // Runs the object picker on the window (default: modal).
    std::function<void(class TfmKVKObjects&)> RunPicker;

    // Components by name.
    QTabWidget* pcKVK = nullptr;
    QWidget* tsKvkOverview = nullptr;   // "Přehled"
    QWidget* tsKvkDetail = nullptr;     // "Detail" (hidden)
    QWidget* tsKvkDebug = nullptr;      // "Debug"
    QTableView* grKvk = nullptr;
    QTreeWidget* tlKvkDetail = nullptr;
    QTableView* grDebugSets = nullptr;
    QTableView* grDebugElements = nullptr;
    QTableView* grDebugPoints = nullptr;
    QPushButton* btnKvkCreateSets = nullptr;
    QPushButton* btnKvkPrint = nullptr;
    QPushButton* btnKvkAttachProtocol = nullptr;
    QPushButton* btnBack = nullptr;

    TdmCV* Dm() const;
    TqorCustomer* Customer() const { return FCustomer; }
    // Puts the module's chains as the window needs them (opening), and
    // back (closing).
    void LinkPlanChains();
    void RestoreChains();
    // The current plan's kvk_id; 0 without one.
    int CurrentKvkId() const;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void FillDetail();
    void Message(const QString& text);

    QPointer<TdmCV> FDm;
    TqorCustomer* FCustomer = nullptr;
    bool FRestored = false;
    bool FOrderLinked = false;  // cv_order follows the plans while shown
};

// "Výběr objektů pro KVK": the customer's locations, objects and what their
// plans name, with three check columns; "Vytvořit KVK (sety)" makes sets of
// the ticked objects in the current plan.
class TfmKVKObjects : public QDialog {
    Q_OBJECT
public:
    enum { colName, colC, colV, colBTK };
    enum TNodeKind { nkLocation, nkObject, nkElement, nkValidation, nkCheck, nkPoint };
    static constexpr int KindRole = Qt::UserRole + 1;
    static constexpr int PointerRole = Qt::UserRole + 2;

    // plans may be null for a tree that only shows (it then makes no sets).
    explicit TfmKVKObjects(TfrmKVK* plans, QWidget* parent = nullptr);
    // The tree of the customer's objects and their plans.
    void Fill(TqorCustomer* customer);
    // A check of a node set by the user: below and above it follow.
    void SetCheck(QTreeWidgetItem* item, int column, Qt::CheckState state);
    // "Vytvořit KVK (sety)"; the number of sets made.
    int CreateSets();

    QTreeWidget* tlObjects = nullptr;
    QPushButton* btnCreateSets = nullptr;
    QPushButton* btnBack = nullptr;

private:
    void Propagate(QTreeWidgetItem* item, int column);
    TfrmKVK* FPlans;
    bool FUpdating = false;
};

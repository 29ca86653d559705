#pragma once
// The object editor "Editace objektu": one monitored object with its
// descriptive data and save intervals ("Info"), the limits of its elements
// and its extended parameters ("Meze"), and the pages of the other object
// settings. Browsing until "Editovat" is granted, then editing until a save
// succeeds; one journal entry "Změna parametrů" per save that changed
// something.

#include <QDateEdit>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemModel;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimeEdit;
class QWidget;
class TCalcul;
class TExtValuesModel;
class TMainDataModule;
class TObjectElementLimitsModel;
class TqorGrObject;
class TqorLocationBase;
class TqorObject;

// A date editor that can be empty: the empty state shows no text and stands
// for a null column. Delete or Backspace with the whole text selected, or
// SetNull, empties it.
class TqorNullableDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit TqorNullableDateEdit(QWidget* parent = nullptr);
    bool IsNull() const { return date() == minimumDate(); }
    void SetNull() { setDate(minimumDate()); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

// What each page of the editor may add to its life: its first visit, its
// part of the save (steps 5, 9 and 12), the close of the window and its
// destruction. The pages built elsewhere plug in here; a page without its
// own behaviour has no entry.
class IqorObjectEditPage {
public:
    virtual ~IqorObjectEditPage() = default;
    virtual void FirstVisit() {}
    // Throws to stop the save (the window stays in edit mode).
    virtual void SaveStep(int /*step*/) {}
    virtual void Close() {}
    // The editor entered or left edit mode.
    virtual void EditModeChanged(bool /*editing*/) {}
};

class TfrmObjectEdit;
// A page whose content is built outside this window: called once per editor
// after its own pages are built and before the data is loaded, with the
// page and its group box (the shared header moves into it when shown). It
// fills the box and returns the page's behaviour, which the editor owns, or
// nullptr. Makers are registered once at start-up (tests register their own).
using TqorObjectEditPageMaker =
    std::function<std::unique_ptr<IqorObjectEditPage>(TfrmObjectEdit& editor, QWidget* page, QGroupBox* box)>;

class TfrmObjectEdit : public QDialog {
    Q_OBJECT
public:
    // Pages the openers ask for: 0 the first page ("Info"), 1 "Plán KVK"
    // (as SetActivePage takes it), 2 the control-room page "Velín".
    enum { pageInfo = 0, pageKVK = 1, pageCentral = 2 };

    TfrmObjectEdit(QWidget* parent, TqorLocationBase* location, TqorObject* object,
                   TMainDataModule* dataModule = nullptr);
    ~TfrmObjectEdit() override;

    // Page 1 selects "Plán KVK"; then the page change runs.
    void SetActivePage(int aPage);
    void PageControlChange();

    void LoadData();
    void SetEditMode(bool Value);
    bool EditMode() const { return FEditMode; }
    // "Editovat": the object-edit right for the object's location.
    void aEditExecute();
    // "Uložit": true when every step of the save ran.
    bool aPostExecute();
    void aSetDefaultExecute();
    // The web card address of the object (opened in the default browser).
    QString ObjectWebCardUrl() const;
    void ObjectWebCard();
    // Marks the editor whose text differs from its stored column.
    void CentralChange(QWidget* editor);

    // The base address of the web card (a setting; the vendor's service by default).
    static QString WebCardBaseUrl();
    // The INI file that may rename the info labels ("tavrin.ini" beside the program).
    // Section "ObjectInfo\<location name>": label name = caption. Section
    // "ObjectWebCard": BaseUrl = the web card's base address.
    static QString CaptionOverrideFile();
    // Another file instead (tests); empty: the one beside the program.
    static void SetCaptionOverrideFile(const QString& path);
    // The time of an interval column (seconds) as hh:mm, and back.
    static QTime IntervalToTime(int seconds);
    static int TimeToInterval(const QTime& t);

    // Pages with their own behaviour (tests plug recorders in here).
    std::vector<std::pair<QWidget*, IqorObjectEditPage*>> Pages;

    // Registers the maker of the page with this component name ("tsGsm",
    // "tsService", ...); a later registration for the same page replaces it,
    // an empty maker removes it.
    static void RegisterPage(const QString& pageName, TqorObjectEditPageMaker maker);
    TqorObject* Object() const { return FqorObject; }
    TqorLocationBase* Location() const { return FqorLocation; }
    TMainDataModule* DataModule() const { return FDm; }

    // Controls, by their component names.
    QTabWidget* PageControl = nullptr;
    QWidget* tsInfo = nullptr;
    QWidget* tsGraphics = nullptr;
    QWidget* tsGsm = nullptr;
    QWidget* tsLimits = nullptr;
    QWidget* tsCentral = nullptr;
    QWidget* tsService = nullptr;
    QWidget* tsSticker = nullptr;
    QWidget* tsKVK = nullptr;
    QWidget* tsDocuments = nullptr;
    QWidget* tsCalibration = nullptr;
    QWidget* tsValidation = nullptr;
    QWidget* pnlHeader = nullptr;
    QLineEdit* eObjectSN = nullptr;
    QLineEdit* eNumber = nullptr;
    QLineEdit* eName = nullptr;
    QLineEdit* eLongName = nullptr;
    QComboBox* cbCriterion1 = nullptr;
    QComboBox* cbCriterion2 = nullptr;
    QComboBox* cbCriterion3 = nullptr;
    QLineEdit* ePlaceName = nullptr;
    QLineEdit* ePlaceNumber = nullptr;
    QLineEdit* eSocketNumber = nullptr;
    QComboBox* cbDescription = nullptr;
    QComboBox* cbManufacturer = nullptr;
    QLineEdit* eType = nullptr;
    QLineEdit* eSerialNumber = nullptr;
    QLineEdit* eCapacity = nullptr;
    QComboBox* cbCapacityUnit = nullptr;
    QLineEdit* eRegulator = nullptr;
    QLineEdit* eDifference = nullptr;
    QComboBox* cbDiffUnit = nullptr;
    QComboBox* lcbResponsible1 = nullptr;
    QComboBox* lcbResponsible2 = nullptr;
    QComboBox* cbAlternateID = nullptr;
    QLineEdit* eINVNumber = nullptr;
    QLineEdit* eAggregatesRotation = nullptr;
    QLineEdit* eInvUsek = nullptr;
    TqorNullableDateEdit* deMonitoredFrom = nullptr;
    TqorNullableDateEdit* deMonitoredTo = nullptr;
    TqorNullableDateEdit* deQOR_calibration_from = nullptr;
    TqorNullableDateEdit* deQOR_calibration_to = nullptr;
    TqorNullableDateEdit* deQOR_validation_from = nullptr;
    TqorNullableDateEdit* deQOR_validation_to = nullptr;
    QTimeEdit* teSaveIntervalOn = nullptr;
    QTimeEdit* teSaveIntervalOff = nullptr;
    QTimeEdit* teSaveIntervalAc = nullptr;
    QTimeEdit* teSaveDatalogger = nullptr;
    QPushButton* bFunction = nullptr;
    QPushButton* bBack = nullptr;
    QPushButton* btnSetDefault = nullptr;
    QPushButton* btnWebCard = nullptr;
    QPushButton* btnAudioTest = nullptr;
    QGroupBox* gbLimits = nullptr;
    QTableView* gridLimits = nullptr;
    QTableView* gridExtValues = nullptr;
    QGroupBox* gbTile = nullptr;
    QGroupBox* gbCentralTile = nullptr;

    TObjectElementLimitsModel* LimitsModel() const { return FLimits; }
    TExtValuesModel* ExtValuesModel() const { return FExtValues; }
    TqorGrObject* ObjectFrame() const { return FObjectFrame; }
    bool CustCalibrationTable() const { return Fqorc_cust_calibration; }

    // Hooks of the running program (tests replace them): opening an
    // address in the default browser.
    std::function<void(const QString& url)> OpenUrl;
    // A plain message box (the failed customer calibration).
    std::function<void(const QString& text)> ShowPlain;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct RBinding;
    void BuildForm();
    QWidget* BuildInfoPage();
    QWidget* BuildLimitsPage();
    QGroupBox* PageBox(QWidget* page);
    void ApplyCaptionOverrides();
    void FillShowTypes();
    void FillLookups();
    void BindTile();
    void ApplyVisibilityRules();
    void Save();
    void SaveCustCalibration(class TqorObjectElement* oe);
    void SaveExtValues();
    void StoreControls();
    void ReloadModelRows();
    void MakeRegisteredPages();
    int Message(const QString& text, int type, int buttons, int active);
    QLabel* Label(const char* name, const QString& caption);

    TMainDataModule* FDm = nullptr;
    TqorLocationBase* FqorLocation = nullptr;
    TqorObject* FqorObject = nullptr;
    TqorGrObject* FObjectFrame = nullptr;
    bool FEditMode = false;
    bool CalibrationActivated = false;
    bool ValidationActivated = false;
    bool FKvkVisited = false;
    bool FDocumentsVisited = false;
    bool Fqorc_cust_calibration = false;
    std::unique_ptr<TCalcul> CalCul;
    TObjectElementLimitsModel* FLimits = nullptr;
    TExtValuesModel* FExtValues = nullptr;
    std::vector<RBinding> FBindings;
    std::vector<QWidget*> FVisited;
    std::vector<std::unique_ptr<IqorObjectEditPage>> FOwnedPages;
    // The user granted at "Editovat": the save's journal entry and audit
    // columns name him even after his one-shot login has ended.
    int FEditUserId = 0;
    QString FEditUserName;
};

// The limits and extended-parameter grids are built over these models; one
// place creates them so that other grid sources can take their place.
TObjectElementLimitsModel* CreateLimitsModel(TqorObject* object, QObject* parent);
TExtValuesModel* CreateExtValuesModel(TqorObject* object, QObject* parent);

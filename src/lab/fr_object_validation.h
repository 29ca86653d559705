#pragma once
// The object editor's page "Validace": the object's validation sets with
// their protocol fields, addresses, reference standard and method, the
// imported measurements, the charts, the picture with the sensor markers,
// and the validation protocol printed to PDF (or shown).

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;
class IqorObjectEditPage;
class TdmCV;
class TfrmObjectEdit;
class TfrValidationImport;
class TSensorPlaces;
struct TValUserHooks;

class TfrObjectValidation : public QObject {
    Q_OBJECT
public:
    TfrObjectValidation(TfrmObjectEdit& editor, QGroupBox* box);
    ~TfrObjectValidation() override;

    // The predefined text types in order; a memo's tag is its position (1 to 6).
    static QStringList TextTypes();
    // The template of the protocol for the language and the object's description.
    static QString TemplateName(bool english, const QString& objectDescription);
    // The PDF file of the current validation row.
    QString PdfFileName() const;

    // First visit: markers, the module bound to the object, the import frame.
    void Bind();
    TdmCV* Dm() const { return FDm; }

    // ---- actions ------------------------------------------------------------------
    bool NewValidation();                  // "Založit validaci"
    void PickText(QPlainTextEdit* memo);   // double click on a memo
    // A text row dragged from the picker's grid onto a memo.
    bool AcceptTextDrag(QObject* source, QPlainTextEdit* memo) const;
    bool TextDrop(QObject* source, QPlainTextEdit* memo);
    bool PickAddress();                    // "Vybrat adresu"
    void AddressFromLocation();            // "Adresu z lokality"
    void ActualizeObject();                // "Akt. obj."
    void ChooseEtalon(const QString& number);
    void ChooseMetod(const QString& type);
    void Post();
    void ValidationChangeEvent();
    // "Tisk"; preview instead of export when shift is held. The PDF file or
    // empty (preview, nothing printed).
    QString btnPrintValClick(bool shift);
    void Close();

    // What the page asks of the program (tests replace them).
    std::function<void(const QString&)> ShowMessage;
    // The address book to choose from: true on OK with the address and the
    // department current in the data module.
    std::function<bool(TdmCV&)> RunAddressBook;
    // The laboratory team of new validations (a setting, "LabValidationTeam").
    QString ValidationTeam;

    // Components by name.
    QTabWidget* pcValidation = nullptr;
    QWidget* tsValOverview = nullptr;   // "Přehled"
    QWidget* tsValImport = nullptr;     // "Import dat"
    QWidget* tsValCharts = nullptr;     // "Grafy"
    QWidget* tsValPlaces = nullptr;     // "Rozmístění čidel"
    QTabWidget* pnlValCharts = nullptr;
    QTableView* grValList = nullptr;
    QComboBox* cbCalSet = nullptr;
    QComboBox* cbEtalon = nullptr;
    QComboBox* cbMetod = nullptr;
    QCheckBox* cbNeakreditovana = nullptr;
    QCheckBox* cbAnglicky = nullptr;
    QDateEdit* deMereno = nullptr;
    QDateEdit* deVydano = nullptr;
    QPlainTextEdit* memPodminky = nullptr;
    QPlainTextEdit* memKriterium = nullptr;
    QPlainTextEdit* memZaver = nullptr;
    QPlainTextEdit* memPodmKal = nullptr;
    QPlainTextEdit* memPopisObrazku = nullptr;
    QPlainTextEdit* memImageText1 = nullptr;
    QGroupBox* gbImage1 = nullptr;
    QLabel* imgValidation = nullptr;
    TfrValidationImport* frImport = nullptr;
    std::unique_ptr<TSensorPlaces> SensorPlaces;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildOverview(QWidget* page);
    void BuildPlaces(QWidget* page);
    void LoadRow();
    void SetField(const QString& field, const QVariant& value);
    void Message(const QString& text);
    void FillLists();
    template <class F>
    void Quiet(F&& f);

    TfrmObjectEdit& FEditor;
    QPointer<TdmCV> FDm;
    QList<QPair<QLineEdit*, QString>> FEdits;
    QList<QPair<QPlainTextEdit*, QString>> FMemos;
    bool FLoading = false;
    bool FChartsDirty = true;
};

std::unique_ptr<IqorObjectEditPage> MakeObjectValidationPage(TfrmObjectEdit& editor, QWidget* page, QGroupBox* box);
void RegisterObjectValidationPage();
// The page of an editor made by the maker above; null when it has none.
TfrObjectValidation* ObjectValidationFrame(TfrmObjectEdit& editor);

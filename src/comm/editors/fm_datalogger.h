#pragma once
// "Datalogger": one logger's row and settings, its modules, and live reads
// of the logger through a reader thread of its own: firmware version, clock,
// the pointers of its data and event memories, its configuration counts and
// any single device variable.

#include "comm/editors/u_hw_binding.h"
#include "core/base/u_global_constant.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class Tqor_dlr_base;
class TcxDataSource_Module;
class TframIDVar;
class TqorDatalogger;
class TDLRCommInterface;
struct RHwAnswer;

class TfmDatalogger : public QDialog {
    Q_OBJECT
public:
    explicit TfmDatalogger(TqorDatalogger* aDatalogger, QWidget* parent = nullptr);
    ~TfmDatalogger() override;

    TFormMode FormMode() const { return FFormMode; }
    void SetFormMode(TFormMode m);
    TFormState FormState() const { return FFormState; }
    void SetFormState(TFormState s);

    void LoadData();
    // False (the message shown, editing kept) when the save failed.
    bool SaveData();
    // Adds a module of the serial number and address typed in the new-item
    // row: 1 added, -1 not.
    int UserAddModule(const QString& aSN, const QString& aAddress);

    // The actions.
    void aEditExecute();   // the function button: "Editovat" or "Uložit"
    void aBackExecute();   // "Zpět" and Esc
    void aReadDlrState();  // "Číst"
    void AutoIdVarRead();
    void aWriteClock();    // "Zapsat datum a čas"
    void Button1Click();
    void OpenModule(int row);

    // The IDVARs the diagnostics page reads, in order (label name = "lbl_" + 4 hex digits).
    static const std::uint16_t kIdVars[13];

    TqorDatalogger* FDatalogger = nullptr;  // not owned
    std::unique_ptr<Tqor_dlr_base> FHWDatalogger;
    std::unique_ptr<TcxDataSource_Module> mdl;

    QTabWidget* PageControl = nullptr;
    QFrame* pnlBottom = nullptr;
    QPushButton* btnAction = nullptr;
    QPushButton* btnBack = nullptr;
    QLineEdit* hw_version = nullptr;
    QLineEdit* edDate = nullptr;
    QLineEdit* edTime = nullptr;
    QPushButton* btnRead = nullptr;
    QPushButton* btnWriteClock = nullptr;
    std::map<std::uint16_t, QLabel*> IdVarLabels;
    TframIDVar* framIDVar = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr;
    QTableView* cxGridModules = nullptr;
    QLineEdit* edNewSN = nullptr;
    QLineEdit* edNewAddress = nullptr;
    QPushButton* btnNewModule = nullptr;
    QPushButton* btnModuleEdit = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void done(int r) override;

private:
    QLineEdit* Text(const char* name, bool readOnly = false);
    // The reader thread of a stored logger; null for a new one (it would
    // read the default address and store under an id no row has).
    Tqor_dlr_base* Reader();
    std::optional<std::uint16_t> Address();
    // One IDVAR read: its decoded value, "-1" without data, "[neodpovídá]"
    // without an answer in time.
    QString ReadIdVar(std::uint16_t idvar);
    void Colour();

    TFormMode FFormMode = fmEdit;
    TFormState FFormState = fsEditing;
    TqorHwBinding FBinding;
    int FResult = QDialog::Rejected;
    bool FClosing = false;
};

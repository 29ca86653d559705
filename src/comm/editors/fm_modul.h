/*
 * Declares two dialogs built on the same kind of row binding: the module dialog switches between a
 * normal and an editing state and can store its row, while the element dialog only displays. Both
 * borrow the row they are given, so the caller must keep it alive while the dialog is open.
 */
#pragma once
// "Modul": one module of a logger with its elements, and "Prvek": one
// element, shown only.

#include "comm/editors/u_hw_binding.h"
#include "core/base/u_global_constant.h"

#include <QDialog>

#include <memory>

class QFrame;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class TcxDataSource_Element;
class TqorElement;
class TqorModule;

class TfmModul : public QDialog {
    Q_OBJECT
public:
    explicit TfmModul(TqorModule* aModul, QWidget* parent = nullptr);
    ~TfmModul() override;

    TFormMode FormMode() const { return FFormMode; }
    // Can be called after construction; it also reapplies the state, because mode and state
    // together decide what is editable.
    void SetFormMode(TFormMode m);
    TFormState FormState() const { return FFormState; }
    void SetFormState(TFormState s);

    void LoadData();
    bool ValidateData();
    bool SaveData();
    void aEditExecute();
    void aBackExecute();
    void OpenElement(int row);

    TqorModule* FModul = nullptr;  // not owned
    // Owned by the dialog, not by the grid, which must be detached before this is destroyed.
    std::unique_ptr<TcxDataSource_Element> ele;
    QTabWidget* PageControl = nullptr;
    QFrame* pnlBottom = nullptr;
    QPushButton* btnAction = nullptr;
    QPushButton* btnBack = nullptr;
    QLineEdit* ddb_serial_number = nullptr;
    QLineEdit* ddb_address = nullptr;
    QTableView* cxGridElements = nullptr;
    QPushButton* btnElementEdit = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QLineEdit* Text(const char* name, bool readOnly = false);
    TFormMode FFormMode = fmEdit;
    TFormState FFormState = fsEditing;
    TqorHwBinding FBinding;
    // Accepted after a successful save, Rejected again when changes are dropped.
    int FResult = QDialog::Rejected;
};

class TfmElement : public QDialog {
    Q_OBJECT
public:
    explicit TfmElement(TqorElement* aElement, QWidget* parent = nullptr);

    // Opens the logger of the element's module in the logger editor, viewing.
    void OpenDatalogger();

    TqorElement* FElement = nullptr;  // not owned
    QPushButton* btnDatalogger = nullptr;

private:
    TqorHwBinding FBinding;
};

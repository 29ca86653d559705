/*
 * Supplies the data module with its user prompts and offers small widget helpers. InstallCoreUi
 * stores lambdas in the module, which then opens dialogs by calling them; they need a running
 * QApplication when called. The helpers work on their own and share no state.
 */
#include "core/ui/u_core_ui.h"

#include "core/ui/fm_login.h"
#include "core/ui/fm_messagedialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QListWidget>
#include <QSignalBlocker>

void InstallCoreUi(TMainDataModule* dm)
{
    if (!dm)
        return;
    // The final -1 means no countdown, so the message waits for an answer.
    dm->ShowMessage = [](const QString& text, TMessageDialogType type, TMessageButtons buttons, int active) {
        return ShowMessageDialogModal(text, type, buttons, active, -1);
    };
    dm->RunLoginDialog = [dm](bool showPermanent, bool& permanentChecked) {
        TfrmLogin dlg(dm, QApplication::activeWindow());
        // When hidden, the box keeps its unchecked state and permanentChecked comes back false.
        dlg.cbPermanentLogin->setVisible(showPermanent);
        const int result = dlg.exec();
        permanentChecked = dlg.cbPermanentLogin->isChecked();
        return result;
    };
    // The wizards' prompts: the toolkit's input box (OK or Cancel) and the
    // plain notice box, over the active window.
    dm->InputQuery = [](const QString& caption, const QString& prompt, QString& text) {
        QInputDialog dlg(QApplication::activeWindow());
        dlg.setObjectName(QStringLiteral("InputQuery"));
        dlg.setWindowTitle(caption);
        dlg.setLabelText(prompt);
        dlg.setTextValue(text);
        // On Cancel the caller's text stays as it was.
        if (dlg.exec() != QDialog::Accepted)
            return false;
        text = dlg.textValue();
        return true;
    };
    dm->ShowPlainMessage = [](const QString& text) {
        QMessageBox::information(QApplication::activeWindow(), QApplication::applicationDisplayName(), text);
    };
}

void FillComboBox(QComboBox* box, const TItemList& items, bool clear)
{
    if (!box)
        return;
    // Signals stay blocked until return, so listeners miss the index change when the first item
    // added to an empty box becomes current.
    const QSignalBlocker block(box);
    if (clear)
        box->clear();
    for (const auto& [text, value] : items)
        box->addItem(text, value);
}

bool IsCtrlDown()
{
    // The keyboard can be queried only with a GUI application; a console one gets false.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

void CheckAllItems(QListWidget* list, bool checked) {
    if (!list)
        return;
    // Signals are not blocked here: itemChanged fires for each item whose state changes.
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

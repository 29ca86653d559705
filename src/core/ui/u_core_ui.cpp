#include "core/ui/u_core_ui.h"

#include "core/ui/fm_login.h"
#include "core/ui/fm_messagedialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>

void InstallCoreUi(TMainDataModule* dm)
{
    if (!dm)
        return;
    dm->ShowMessage = [](const QString& text, TMessageDialogType type, TMessageButtons buttons, int active) {
        return ShowMessageDialogModal(text, type, buttons, active, -1);
    };
    dm->RunLoginDialog = [dm](bool showPermanent, bool& permanentChecked) {
        TfrmLogin dlg(dm, QApplication::activeWindow());
        dlg.cbPermanentLogin->setVisible(showPermanent);
        const int result = dlg.exec();
        permanentChecked = dlg.cbPermanentLogin->isChecked();
        return result;
    };
}

void FillComboBox(QComboBox* box, const TItemList& items, bool clear)
{
    if (!box)
        return;
    const QSignalBlocker block(box);
    if (clear)
        box->clear();
    for (const auto& [text, value] : items)
        box->addItem(text, value);
}

bool IsCtrlDown()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

void CheckAllItems(QListWidget* list, bool checked) {
    if (!list)
        return;
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

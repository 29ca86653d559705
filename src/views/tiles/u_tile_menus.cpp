/*
 * Builds the right-click menus of an object tile and of a tab's background, and switches monitored
 * objects on and off with a reason. Both menus end in SwitchObjectOn or SwitchObjectOff, which
 * store the new state first and the journal entry second, and report a refused write to the
 * operator. The reason comes from TfrmObjectState or from a hook set in its place, and
 * StateOfReason and ReasonText turn it into the state number and the journal text. The menu
 * handlers test their tile or tab, and the module or window opener they need, when they run. Where
 * a right is required, it is checked before anything is changed.
 */
#include "views/tiles/u_tile_menus.h"

#include "core/base/u_exception.h"
#include "core/base/u_logging.h"
#include "core/data/dm_main.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_element.h"
#include "core/rows/u_qor_xml.h"
#include "views/common/u_view_rules.h"
#include "views/openers/u_window_openers.h"
#include "views/tiles/fm_novy_modul.h"
#include "views/tiles/u_grcustomer.h"
#include "views/tiles/u_grobject.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Unit types of elements that switch the object remotely.
bool IsRemoteSwitched(const TqorObject* o)
{
    // One matching element is enough, and an object without elements counts as not remote. Adapt
    // uses the answer to disable the on/off item and change its caption.
    for (const auto& oe : o->ObjectElements) {
        const int t = oe->UnitType();
        if (t == 27 || t == 43 || t == 48)
            return true;
    }
    return false;
}

// Logs out a user who signed in for a single action and leaves a permanent login alone. Handlers
// call it as their last step, after the work that needed the user's rights.
void EndOneShotLogin(TMainDataModule& dm)
{
    if (!dm.ActualUser.Permanent)
        dm.CheckOutUser();
}

// Shows an error with an OK button through the module's message hook. When no hook is set the text
// goes to the log, so a failure is not lost without a user interface.
void Notice(TMainDataModule& dm, const QString& text)
{
    if (dm.ShowMessage)
        dm.ShowMessage(text, mdtError, TMessageButtons{mbtOK}, mbtOK);
    else
        AppLog(text, ltError);
}

// Names an object in messages as name and serial number, for example "Lednice 2 (1234)".
QString ObjectText(const TqorObject* o)
{
    return QStringLiteral("%1 (%2)").arg(o->GetUserObjectName(), o->FieldStr(QStringLiteral("object_sn")));
}

// Stores the state; false after the message when the database refused it.
bool StoreState(TMainDataModule& dm, TqorObject* o, int state)
{
    // Turns an exception from the write into a message and a false result, so that callers,
    // including the loops over a whole tab, only have to test a bool.
    try {
        o->SetQORState(state, 0, 15);
        return true;
    } catch (const std::exception& e) {
        // EqorError carries its own QString message, which is preferred. For other exceptions
        // what() is read as UTF-8.
        const auto* q = dynamic_cast<const EqorError*>(&e);
        Notice(dm, QStringLiteral("Stav objektu %1 nelze uložit: %2")
                       .arg(ObjectText(o), q ? q->Message() : QString::fromUtf8(e.what())));
        return false;
    }
}

// Reports a refused journal entry and returns false. The state was stored before this call and is
// not rolled back here.
bool StoreJournal(TMainDataModule& dm, TqorObject* o, const QString& shortText, const QString& longText)
{
    if (dm.InsertToJournal(o->Id(), 4, 5, shortText, longText))
        return true;
    Notice(dm, QStringLiteral("Záznam žurnálu objektu %1 nelze uložit.").arg(ObjectText(o)));
    return false;
}

// Runs the reason dialog modally. On cancel r keeps its old content, so callers must test the
// result before they use the reason.
bool AskReasonDialog(QWidget* parent, RSwitchOff& r)
{
    TfrmObjectState dlg(parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    r = dlg.Choice();
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
int StateOfReason(TSwitchOffReason r)
{
    // The numbers are the states SetQORState stores, and Adapt reads them back. A delay by time
    // gives 8, which still counts as on there, so the menu goes on offering the switch-off; a
    // delay by event gives 9 and offers the switch-on. The switch has no default, and a value
    // outside the enumeration falls through to 4, the same as maintenance.
    switch (r) {
    case sorService: return 5;
    case sorTemporary: return 6;
    case sorMaintenance: return 4;
    case sorDelayEvent: return 9;
    case sorDelayTime: return 8;
    }
    return 4;
}

// The captions serve both as radio button texts in the dialog and as the reason written to the
// journal, so a change here alters both. An unknown value gives an empty text.
QString ReasonCaption(TSwitchOffReason r)
{
    switch (r) {
    case sorService: return QStringLiteral("Servis");
    case sorTemporary: return QStringLiteral("Dezinfekce");
    case sorMaintenance: return QString::fromUtf8("Odstavený / vypnutý");
    case sorDelayEvent: return QString::fromUtf8("Kvitance událost");
    case sorDelayTime: return QString::fromUtf8("Kvitance čas");
    }
    return {};
}

// Only the maintenance reason takes the description along: with " Porucha " it becomes "Odstavený
// / vypnutý (Porucha)". For the other reasons a chosen or typed description is left out, and a
// blank one adds no empty brackets.
QString ReasonText(const RSwitchOff& r)
{
    QString text = ReasonCaption(r.Reason);
    const QString d = r.Description.trimmed();
    if (r.Reason == sorMaintenance && !d.isEmpty())
        text += QStringLiteral(" (") + d + QStringLiteral(")");
    return text;
}

// Stores state 1 and then the journal entry. False means a null object, a refused state or a
// refused journal entry; in the last case the object is already switched on.
bool SwitchObjectOn(TMainDataModule& dm, TqorObject* o)
{
    if (!o)
        return false;
    if (!StoreState(dm, o, 1))
        return false;
    return StoreJournal(dm, o, QString::fromUtf8("Zapnutí objektu"), QString::fromUtf8("Zapnutí objektu"));
}

// Stores the state, offers the service request and writes the journal, in that order. If the state
// is refused nothing else happens, so there is no journal entry for a switch that did not take
// place. As with switching on, false can also mean that only the journal entry failed.
bool SwitchObjectOff(TMainDataModule& dm, TqorObject* o, const RSwitchOff& reason)
{
    if (!o)
        return false;
    if (!StoreState(dm, o, StateOfReason(reason.Reason)))
        return false;
    if (reason.Reason == sorService && WindowOpeners().ServiceRequest) {
        // The service-request document is a help to the user; its failure
        // does not undo the switch.
        try {
            WindowOpeners().ServiceRequest(nullptr, o);
        } catch (const std::exception& e) {
            // Only logged, without a message to the operator, and the journal entry below is still
            // written.
            AppLog(QStringLiteral("Servisní požadavek %1: %2").arg(ObjectText(o), QString::fromUtf8(e.what())), ltError);
        }
    }
    // The long text carries the reason, for example "Vypnutí objektu: Servis", while the short
    // text stays the same for every reason.
    return StoreJournal(dm, o, QString::fromUtf8("Vypnutí objektu"),
                        QString::fromUtf8("Vypnutí objektu") + QStringLiteral(": ") + ReasonText(reason));
}

// ---------------------------------------------------------------------------
TfrmObjectState::TfrmObjectState(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmObjectState"));
    setWindowTitle(QString::fromUtf8("Důvod vypnutí"));
    auto* lay = new QVBoxLayout(this);
    auto* group = new QButtonGroup(this);
    // Creates one radio button, puts it into the exclusive group and the layout, and returns it
    // for the member that Choice reads later.
    auto radio = [&](const char* name, TSwitchOffReason r) {
        auto* b = new QRadioButton(ReasonCaption(r), this);
        b->setObjectName(QString::fromLatin1(name));
        group->addButton(b);
        lay->addWidget(b);
        return b;
    };
    rbService = radio("rbService", sorService);
    rbTemporary = radio("rbTemporary", sorTemporary);
    rbMaintenance = radio("rbMaintenance", sorMaintenance);
    rbDelayEvent = radio("rbDelayEvent", sorDelayEvent);
    rbDelayTime = radio("rbDelayTime", sorDelayTime);
    // One button is checked from the start, and an exclusive group does not let the user uncheck
    // it by clicking, so the dialog cannot be accepted without a reason.
    rbMaintenance->setChecked(true);
    lay->addWidget(new QLabel(QStringLiteral("Popis:"), this));
    cxComboBox1 = new QComboBox(this);
    cxComboBox1->setObjectName(QStringLiteral("cxComboBox1"));
    // The operator may type a text that is not in the list; Choice takes whatever stands in the
    // edit field.
    cxComboBox1->setEditable(true);
    cxComboBox1->setMinimumWidth(320);
    for (const char* t : {"Manipulace s termolabilním materiálem", "Doplňování dusíku", "Porucha klimatizační techniky",
                          "Vysoká/nízká venkovní teplota", "Jiný důvod uvedený v provozním deníku", "Událost nahlášena"})
        cxComboBox1->addItem(QString::fromUtf8(t));
    // The customer's own reasons stand first, in their order 1 ... 10.
    if (IqorActualCustomer* c = MainDataModule ? MainDataModule->ActualCustomer : nullptr)
        for (int n = 10; n >= 1; --n) {
            // Each reason is inserted at the top, so the loop has to count down. With reasons 1
            // and 3 set, 3 goes in first and 1 then lands above it, followed by the built-in
            // texts. Blank settings are skipped.
            const QString reason = c->XmlSetting(QStringLiteral("ooffreason_%1").arg(n));
            if (!reason.trimmed().isEmpty())
                cxComboBox1->insertItem(0, reason);
        }
    // A combo box selects its first item by itself when it is filled. Clearing the selection
    // leaves the description empty until the operator chooses or types one.
    cxComboBox1->setCurrentIndex(-1);
    lay->addWidget(cxComboBox1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("aOK"));
    ok->setDefault(true);
    QPushButton* back = buttons->addButton(QString::fromUtf8("Zpět"), QDialogButtonBox::RejectRole);
    back->setObjectName(QStringLiteral("aCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
}

// Reads the controls, so it must be called while the dialog still exists; AskReasonDialog does so
// right after exec. Maintenance is the fallback, in line with the button checked at the start. The
// description is passed on untrimmed, and ReasonText trims it.
RSwitchOff TfrmObjectState::Choice() const
{
    RSwitchOff r;
    r.Reason = rbService->isChecked()      ? sorService
               : rbTemporary->isChecked()  ? sorTemporary
               : rbDelayEvent->isChecked() ? sorDelayEvent
               : rbDelayTime->isChecked()  ? sorDelayTime
                                           : sorMaintenance;
    r.Description = cxComboBox1->currentText();
    return r;
}

// ---------------------------------------------------------------------------
TGrObjectPopupMenu::TGrObjectPopupMenu(QWidget* AOwner) : QMenu(AOwner)
{
    setObjectName(QStringLiteral("GrObjectPopupMenu"));
    const TqorWindowOpeners& w = WindowOpeners();
    FSettingsMenuItem = addAction(QStringLiteral("Nastavení"), this, &TGrObjectPopupMenu::OpenSettings);
    FSettingsMenuItem->setObjectName(QStringLiteral("miSettings"));
    FDataMenuItem = addAction(QStringLiteral("Výpis objektu"), this, &TGrObjectPopupMenu::OpenData);
    FDataMenuItem->setObjectName(QStringLiteral("miData"));
    // The plain journal and the service request below share OpenJournal and differ only in the
    // mode they pass, 0 or 3.
    FJournalMenuItem = addAction(QString::fromUtf8("Žurnál"), this, [this] { OpenJournal(0); });
    FJournalMenuItem->setObjectName(QStringLiteral("miJournal"));
    FFreezerMenuItem = addAction(QString::fromUtf8("Zmrazovač"), this, &TGrObjectPopupMenu::OpenFreezer);
    FFreezerMenuItem->setObjectName(QStringLiteral("miFreezer"));
    FGpsMenuItem = addAction(QString::fromUtf8("GPS žurnál"), this, &TGrObjectPopupMenu::OpenGps);
    FGpsMenuItem->setObjectName(QStringLiteral("miGps"));
    addSeparator();
    // The customer's rule is read once, when the menu is built; without a customer the id is 0. If
    // the rule suppresses the service request, its item is not created at all, which is why Adapt
    // tests that pointer.
    const int cid = MainDataModule && MainDataModule->ActualCustomer ? MainDataModule->ActualCustomer->CustomerId() : 0;
    if (!ViewRules(cid).MenuNoServiceRequest) {
        FServiceRequestMenuItem = addAction(QString::fromUtf8("Servisní požadavek"), this, [this] { OpenJournal(3); });
        FServiceRequestMenuItem->setObjectName(QStringLiteral("miServiceRequest"));
    }
    FActivateMenuItem = addAction(QStringLiteral("Zapnout objekt"), this, &TGrObjectPopupMenu::ActivateObject);
    FActivateMenuItem->setObjectName(QStringLiteral("miActivate"));
    FDeactivateMenuItem = addAction(QStringLiteral("Vypnout objekt"), this, &TGrObjectPopupMenu::DeactivateObject);
    FDeactivateMenuItem->setObjectName(QStringLiteral("miDeactivate"));
    (void)w;
}

// Looked up again on each call instead of being kept, so a handler that runs after the menu closed
// works with the tile's current object, or gets null when there is no tile.
TqorObject* TGrObjectPopupMenu::Object() const { return qorGrObject ? qorGrObject->qorObject() : nullptr; }

void TGrObjectPopupMenu::RedrawTile()
{
    // The menu's own tile: the object's back link may name another tile
    // (the object editor's preview) or none once that one is gone.
    if (qorGrObject)
        qorGrObject->ObjectRefresh();
}

// Fits the items to the tile's object just before the menu is shown. Without an object the items
// stay as they were.
void TGrObjectPopupMenu::Adapt()
{
    TqorObject* o = Object();
    if (!o)
        return;
    const TqorWindowOpeners& w = WindowOpeners();
    const int cid = MainDataModule && MainDataModule->ActualCustomer ? MainDataModule->ActualCustomer->CustomerId() : 0;
    const bool remote = IsRemoteSwitched(o);
    const int state = o->GetQORState();
    // States 1, 8 and 11 count as on. Exactly one of the two switch items is visible: an object in
    // state 8 shows "Vypnout objekt", one in state 5 "Zapnout objekt".
    const bool on = state == 1 || state == 8 || state == 11;
    QAction* shown = on ? FDeactivateMenuItem : FActivateMenuItem;
    FActivateMenuItem->setVisible(!on);
    FDeactivateMenuItem->setVisible(on);
    // For a remotely switched object the visible item is only a disabled label. Enabling and
    // caption are set in both cases, so nothing is left over from an earlier showing of the menu.
    shown->setEnabled(!remote);
    shown->setText(remote ? QStringLiteral("Vzdálené ZAP/VYP ")
                          : on ? QStringLiteral("Vypnout objekt") : QStringLiteral("Zapnout objekt"));
    // Windows that do not exist in this build keep their items hidden.
    FSettingsMenuItem->setVisible(bool(w.ObjectEdit));
    FDataMenuItem->setVisible(bool(w.ObjectData));
    FJournalMenuItem->setVisible(bool(w.ObjectJournal));
    // Compares the first eight characters, so "zmrazovač" and longer texts with that beginning
    // match. The comparison is case-sensitive.
    FFreezerMenuItem->setVisible(bool(w.FreezerTime)
                                 && o->FieldStr(QStringLiteral("criterion2")).left(8) == QLatin1String("zmrazova"));
    // Without the customer's rule the item depends on "box" in lower case anywhere in the
    // description: "chladicí box 3" shows it, "Box 3" does not.
    FGpsMenuItem->setVisible(bool(w.GpsJournal)
                             && (ViewRules(cid).MenuGpsJournalAlways
                                 || o->FieldStr(QStringLiteral("object_description")).contains(QLatin1String("box"))));
    if (FServiceRequestMenuItem)
        FServiceRequestMenuItem->setVisible(bool(w.ObjectJournal));
}

// Adapt has to run before the menu opens, since it decides which items are visible. The popup call
// returns at once, and the chosen action runs later from the event loop.
void TGrObjectPopupMenu::Popup(const QPoint& pos)
{
    if (!Object())
        return;
    Adapt();
    popup(pos);
}

void TGrObjectPopupMenu::OpenSettings()
{
    TqorObject* o = Object();
    if (!o || !WindowOpeners().ObjectEdit || !MainDataModule)
        return;
    // The opener runs first and the one-time login ends after it returns. The early return above
    // leaves the login untouched.
    WindowOpeners().ObjectEdit(parentWidget(), o, o->Location(), 0);
    EndOneShotLogin(*MainDataModule);
}

// Passes invalid date-times for both ends of the period, so this menu chooses no range. Unlike the
// settings and the journal, it does not need the data module and does not end a login.
void TGrObjectPopupMenu::OpenData()
{
    TqorObject* o = Object();
    if (o && WindowOpeners().ObjectData)
        WindowOpeners().ObjectData(parentWidget(), o, o->Location(), QDateTime(), QDateTime());
}

// Opens the object's journal in the given mode. It does nothing unless the opener, the data module
// and a current customer are all present.
void TGrObjectPopupMenu::OpenJournal(int mode)
{
    TqorObject* o = Object();
    if (!o || !WindowOpeners().ObjectJournal || !MainDataModule || !MainDataModule->ActualCustomer)
        return;
    WindowOpeners().ObjectJournal(parentWidget(), o, o->Location(), mode);
    EndOneShotLogin(*MainDataModule);
}

void TGrObjectPopupMenu::OpenFreezer()
{
    if (TqorObject* o = Object(); o && WindowOpeners().FreezerTime)
        WindowOpeners().FreezerTime(parentWidget(), o);
}

void TGrObjectPopupMenu::OpenGps()
{
    if (TqorObject* o = Object(); o && WindowOpeners().GpsJournal && MainDataModule && MainDataModule->ActualCustomer)
        WindowOpeners().GpsJournal(parentWidget(), o);
}

void TGrObjectPopupMenu::ActivateObject()
{
    TqorObject* o = Object();
    if (!o || !MainDataModule)
        return;
    TMainDataModule& dm = *MainDataModule;
    // The customer setting decides whether switching on needs a right: "true" in any letter case
    // or "1" turns the check on. Without a customer the text is empty and no right is asked for.
    const QString withPassword = dm.ActualCustomer ? dm.ActualCustomer->XmlSetting(QStringLiteral("object_on_with_password"))
                                                   : QString();
    const bool needsRight = withPassword.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                            || withPassword.trimmed() == QLatin1String("1");
    // The right asked for here is rApplicationClose without a location, not the rObjectSwitch that
    // switching off requires.
    if (!needsRight || dm.CheckRights(false, rApplicationClose, nullptr))
        SwitchObjectOn(dm, o);
    // Runs after a refusal or a failed write as well, so the tile shows the state the object
    // really has.
    RedrawTile();
}

void TGrObjectPopupMenu::DeactivateObject()
{
    TqorObject* o = Object();
    if (!o || !MainDataModule)
        return;
    TMainDataModule& dm = *MainDataModule;
    // Checked before the reason is asked for, so a user without the right on the object's location
    // never sees the dialog.
    if (!dm.CheckRights(false, rObjectSwitch, o->Location()))
        return;
    RSwitchOff reason;
    // A hook in AskReason replaces the dialog, and its false result means cancelled, just like the
    // dialog's.
    const bool chosen = AskReason ? AskReason(reason) : AskReasonDialog(parentWidget(), reason);
    if (chosen)
        SwitchObjectOff(dm, o, reason);
    RedrawTile();
    // Also reached when the reason dialog was cancelled, so a one-time login does not outlast the
    // attempt.
    EndOneShotLogin(dm);
}

// ---------------------------------------------------------------------------
TGrLocationPopupMenu::TGrLocationPopupMenu(TGrLocation* AOwner) : QMenu(AOwner), GrLocation(AOwner)
{
    setObjectName(QStringLiteral("GrLocationPopupMenu"));
    // The order matters: AdaptLayoutItems and the connections below address the items by index, 0
    // to start, 1 to save and 2 to leave without saving.
    const char* layout[3] = {"Rozmístění a velikost objektu", "Uložit změny rozmístění", "Ukončit rozmísťování bez uložení"};
    for (int i = 0; i < 3; ++i) {
        FLayoutItems[i] = addAction(QString::fromUtf8(layout[i]));
        FLayoutItems[i]->setObjectName(QStringLiteral("miLayout%1").arg(i));
    }
    connect(FLayoutItems[0], &QAction::triggered, this, [this] {
        if (GrLocation && GrLocation->View())
            GrLocation->View()->StartLayoutEdit(GrLocation);
    });
    connect(FLayoutItems[1], &QAction::triggered, this, [this] {
        if (GrLocation && GrLocation->View())
            GrLocation->View()->SaveLayout();
    });
    connect(FLayoutItems[2], &QAction::triggered, this, [this] {
        if (GrLocation && GrLocation->View())
            GrLocation->View()->DiscardLayout();
    });
    FNewObjectItem = addAction(QString::fromUtf8("Vytvořit nový objekt"), this, &TGrLocationPopupMenu::CreatePlainObject);
    FNewObjectItem->setObjectName(QStringLiteral("miNewObject"));
    // Each entry joins a caption and an object name to the module call that creates that kind of
    // object. A new kit needs only a new row, because RunWizard supplies the right check and the
    // tab selection.
    const struct {
        const char* caption;
        const char* name;
        std::function<int(TMainDataModule&)> wizard;
    } kits[] = {
        {"Vytvořit nový objekt (box)", "miNewBox",
         [](TMainDataModule& dm) { return dm.CreateNewObjectWithModule_Zelk30(QString(), QString()); }},
        {"Vytvořit nový objekt (box IOT)", "miNewBoxIot",
         [](TMainDataModule& dm) { return dm.CreateNewObjectWithModule_Zelkiot(QString(), QString()); }},
        {"Vytvořit nový objekt (box IOT 40)", "miNewBoxIot40",
         [](TMainDataModule& dm) { return dm.CreateNewObjectWithModule_Zelkiot_40(QString(), QString()); }},
        {"Vytvořit nový objekt (Led. M DLR)", "miNewLedM",
         [](TMainDataModule& dm) { return dm.CreateNewObjectLedniceM(QString(), QString()); }},
        {"Vytvořit nový objekt (Mistnost)", "miNewRoom",
         [](TMainDataModule& dm) { return dm.CreateNewObjectWithModule_Mistnost(QString(), QString()); }},
        {"Vytvořit nový objekt (Led. M modul)", "miNewLedMModul",
         [](TMainDataModule& dm) { return dm.CreateNewObjectWithModule_LedM_MDL(QString(), QString()); }},
        {"Vytvořit nový objekt (Led. JSON)", "miNewLedJson",
         [](TMainDataModule& dm) { return dm.CreateNewObjectLedJSON2(QString(), QString()); }},
    };
    for (const auto& k : kits) {
        QAction* a = addAction(QString::fromUtf8(k.caption));
        a->setObjectName(QString::fromLatin1(k.name));
        // The function is copied into the lambda because the table is a local of this constructor
        // and is gone by the time an item is clicked.
        connect(a, &QAction::triggered, this, [this, w = k.wizard] { RunWizard(w); });
    }
    FNewObjectSnItem = addAction(QStringLiteral("Vytvořit nový objekt - SN"), this, &TGrLocationPopupMenu::OpenNewObjectDialog);
    FNewObjectSnItem->setObjectName(QStringLiteral("miNewObjectSn"));
    addSeparator();
    FAllOnItem = addAction(QString::fromUtf8("Zapnout všechny objekty"), this, &TGrLocationPopupMenu::AllOn);
    FAllOnItem->setObjectName(QStringLiteral("miAllOn"));
    FAllOffItem = addAction(QString::fromUtf8("Vypnout všechny objekty"), this, &TGrLocationPopupMenu::AllOff);
    FAllOffItem->setObjectName(QStringLiteral("miAllOff"));
}

// Opens the menu on a right click, but only for a superuser or a user with an id, and only with
// the edit right on this tab's location. The cheap tests come first, so CheckRights is not called
// when nobody is logged in.
void TGrLocationPopupMenu::BackgroundMouseUp(Qt::MouseButton button, const QPoint& globalPos)
{
    if (button != Qt::RightButton || !MainDataModule || !GrLocation)
        return;
    TMainDataModule& dm = *MainDataModule;
    if (dm.ActualUser.UserID.isNull() && !dm.ActualUser.SuperUser)
        return;
    if (!dm.CheckRights(false, rObjectEdit, GrLocation->Location()))
        return;
    // Only the plain item is hidden without the right to create objects. The kit items stay
    // visible, and their handler checks the right when they are chosen.
    FNewObjectItem->setVisible(dm.ActualUser.SuperUser || dm.IsRight(TMainDataModule::RightBit(rObjectNew)));
    AdaptLayoutItems();
    Popup(globalPos);
}

void TGrLocationPopupMenu::AdaptLayoutItems()
{
    // One layout at a time: it is started outside the mode, saved or left
    // inside it (from any tab's menu, acting on the tab it was started on).
    const TGrCustomer* v = GrLocation ? GrLocation->View() : nullptr;
    // Without a view this is false and all three items are disabled. The test of v in the next
    // line also keeps GrLocation from being used when it is null. A tab that is a grid location
    // cannot start a layout.
    const bool editing = v && v->RepositionMode;
    FLayoutItems[0]->setEnabled(v && !editing && !GrLocation->IsGridLocation());
    FLayoutItems[1]->setEnabled(editing);
    FLayoutItems[2]->setEnabled(editing);
}

void TGrLocationPopupMenu::Popup(const QPoint& pos) { popup(pos); }

// Creates an object without a hardware module: it checks the right, gets a serial number, finds a
// free place, stores the record and then adds the tile.
void TGrLocationPopupMenu::CreatePlainObject()
{
    if (!MainDataModule || !GrLocation || !GrLocation->Location())
        return;
    TMainDataModule& dm = *MainDataModule;
    TqorLocation* loc = GrLocation->Location();
    if (dm.CheckRights(false, rObjectNew, loc)) {
        const QString sn = dm.GetNewObjectSN();
        // An empty serial number means no object is created; the operator is told so if the
        // message hook is set.
        if (sn.isEmpty()) {
            if (dm.ShowPlainMessage)
                dm.ShowPlainMessage(QString::fromUtf8(" Objekt nebude vytvořen"));
        } else {
            const TRect r = GrLocation->GetPositionForNewObject(145, 145);
            std::unique_ptr<TqorObject> n = loc->CreateObject();
            n->qorRecord->FieldByName(QStringLiteral("object_sn"))->SetAsString(sn);
            // Monitored from the start, as the table's default stores it.
            if (TqorField* f = n->qorRecord->GetFieldByName(QStringLiteral("state")))
                f->SetAsInteger(1);
            n->SetPosition(r);
            TqorObject* o = nullptr;
            // Ownership moves into the location here and n is empty afterwards, so the object is
            // reached through o from now on. A negative result or a null o is treated as a failed
            // save, and no tile is added.
            if (loc->AddObject(std::move(n), &o) >= 0 && o) {
                o->LoadData();
                GrLocation->AddObject(o);
                o->SetLocation(loc);
            } else {
                Notice(dm, QStringLiteral("Objekt %1 nelze uložit.").arg(sn));
            }
        }
    }
    EndOneShotLogin(dm);
}

// Runs one kit call for this tab. The page changes only once the right is granted, so a refused
// user stays where he was. The number the wizard returns is not used.
void TGrLocationPopupMenu::RunWizard(const std::function<int(TMainDataModule&)>& wizard)
{
    if (!MainDataModule || !GrLocation)
        return;
    TMainDataModule& dm = *MainDataModule;
    if (dm.CheckRights(false, rObjectNew, GrLocation->Location())) {
        // The wizards create on the view's current tab: this one.
        if (GrLocation->View())
            GrLocation->View()->SetActivePage(GrLocation);
        wizard(dm);
    }
    EndOneShotLogin(dm);
}

void TGrLocationPopupMenu::OpenNewObjectDialog()
{
    if (!MainDataModule || !GrLocation)
        return;
    TMainDataModule& dm = *MainDataModule;
    // Creating hardware needs the same right as the kits.
    if (dm.CheckRights(false, rObjectNew, GrLocation->Location())) {
        if (RunNewObjectDialog) {
            RunNewObjectDialog(GrLocation);
        } else {
            TfrmNovyModul dlg(&dm, GrLocation->window());
            // The dialog has to know its tab before exec starts, since exec returns only after the
            // dialog is closed.
            dlg.oGrLoc = GrLocation;
            dlg.exec();
        }
    }
    EndOneShotLogin(dm);
}

// Switches on the tab's objects one after another. A refused right skips only that object, while a
// failed write ends the loop: if the third of five fails, the first two are on and the last two
// are not touched.
void TGrLocationPopupMenu::AllOn()
{
    if (!MainDataModule || !GrLocation)
        return;
    TMainDataModule& dm = *MainDataModule;
    const QString withPassword = dm.ActualCustomer ? dm.ActualCustomer->XmlSetting(QStringLiteral("object_on_with_password"))
                                                   : QString();
    const bool needsRight = withPassword.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                            || withPassword.trimmed() == QLatin1String("1");
    for (TqorGrObject* t : GrLocation->GrObjects()) {
        TqorObject* o = t ? t->qorObject() : nullptr;
        if (!o)
            continue;
        // The right is asked for per object, inside the loop, and only when the customer setting
        // demands it.
        if (needsRight && !dm.CheckRights(false, rApplicationClose, nullptr)) {
            t->ObjectRefresh();
            continue;
        }
        const bool ok = SwitchObjectOn(dm, o);
        t->ObjectRefresh();
        if (!ok)
            break;
    }
}

// Asks once for the right and once for the reason, then applies that reason to each object on the
// tab. With the service reason the service request is opened for each object in turn.
void TGrLocationPopupMenu::AllOff()
{
    if (!MainDataModule || !GrLocation)
        return;
    TMainDataModule& dm = *MainDataModule;
    // The right on this tab's location: a user without it must not switch
    // its objects off.
    if (dm.CheckRights(false, rObjectSwitch, GrLocation->Location())) {
        RSwitchOff reason;
        const bool chosen = AskReason ? AskReason(reason) : AskReasonDialog(GrLocation->window(), reason);
        if (chosen)
            for (TqorGrObject* t : GrLocation->GrObjects()) {
                TqorObject* o = t ? t->qorObject() : nullptr;
                if (!o)
                    continue;
                const bool ok = SwitchObjectOff(dm, o, reason);
                t->ObjectRefresh();
                // Stops at the first failed write, so the operator gets one message instead of one
                // per object. Objects switched off before it stay off.
                if (!ok)
                    break;
            }
    }
    EndOneShotLogin(dm);
}

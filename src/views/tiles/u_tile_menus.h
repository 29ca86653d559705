#pragma once
// The context menus of the customer view: the object menu of a tile (one
// per view) and the location menu of a tab's free background (one per tab),
// and the switching of objects on and off that both carry.

#include <QDialog>
#include <QMenu>
#include <QPointer>

#include <functional>

class QComboBox;
class QRadioButton;
class TGrLocation;
class TMainDataModule;
class TqorGrObject;
class TqorObject;

// Why an object is switched off: the reason dialog's radio buttons.
enum TSwitchOffReason { sorService, sorTemporary, sorMaintenance, sorDelayEvent, sorDelayTime };

struct RSwitchOff {
    TSwitchOffReason Reason = sorMaintenance;
    QString Description;  // the description box's text
};

// The object state a reason stores (5, 6, 4, 9, 8) and the reason's text
// for the journal: the radio button's caption, for "Odstavený / vypnutý"
// with the trimmed description in brackets when there is one.
int StateOfReason(TSwitchOffReason r);
QString ReasonCaption(TSwitchOffReason r);
QString ReasonText(const RSwitchOff& r);

// Switching without dialogs or rights (the menus check those first). Each
// stores the state and the journal entry; false after a Czech message that
// names the object when either could not be stored.
bool SwitchObjectOn(TMainDataModule& dm, TqorObject* o);
bool SwitchObjectOff(TMainDataModule& dm, TqorObject* o, const RSwitchOff& reason);

// "Důvod vypnutí": the reason for switching an object off.
class TfrmObjectState : public QDialog {
    Q_OBJECT
public:
    explicit TfrmObjectState(QWidget* parent = nullptr);
    QRadioButton* rbService = nullptr;
    QRadioButton* rbTemporary = nullptr;
    QRadioButton* rbMaintenance = nullptr;
    QRadioButton* rbDelayEvent = nullptr;
    QRadioButton* rbDelayTime = nullptr;
    QComboBox* cxComboBox1 = nullptr;
    // The chosen reason and description.
    RSwitchOff Choice() const;
};

class TGrObjectPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit TGrObjectPopupMenu(QWidget* AOwner);

    // Adapts the items to the tile and shows the menu at the screen point;
    // nothing without a tile.
    void Popup(const QPoint& pos);
    // The adaptation alone.
    void Adapt();

    QPointer<TqorGrObject> qorGrObject;
    QAction* FSettingsMenuItem = nullptr;
    QAction* FDataMenuItem = nullptr;
    QAction* FJournalMenuItem = nullptr;
    QAction* FFreezerMenuItem = nullptr;
    QAction* FTechnologyMenuItem = nullptr;  // no technology item in this menu
    QAction* FGpsMenuItem = nullptr;
    QAction* FServiceRequestMenuItem = nullptr;  // null for a customer without it
    QAction* FActivateMenuItem = nullptr;
    QAction* FDeactivateMenuItem = nullptr;

    // The item effects (the actions call them).
    void ActivateObject();
    void DeactivateObject();

    // How the reason is asked; the reason dialog unless a test answers.
    std::function<bool(RSwitchOff&)> AskReason;

private:
    TqorObject* Object() const;
    void RedrawTile();
    void OpenSettings();
    void OpenData();
    void OpenJournal(int mode);
    void OpenFreezer();
    void OpenGps();
};

class TGrLocationPopupMenu : public QMenu {
    Q_OBJECT
public:
    TGrLocationPopupMenu(TGrLocation* AOwner);

    // Opens the menu for a mouse release on the tab's background: right
    // button, a logged-in user with rObjectEdit on the tab's location.
    void BackgroundMouseUp(Qt::MouseButton button, const QPoint& globalPos);
    void Popup(const QPoint& pos);
    // Enables the three layout items by whether layout mode is on.
    void AdaptLayoutItems();

    TGrLocation* GrLocation = nullptr;  // not owned (the owner)
    QAction* FLayoutItems[3] = {};
    QAction* FNewObjectItem = nullptr;
    QAction* FNewObjectSnItem = nullptr;
    QAction* FAllOnItem = nullptr;
    QAction* FAllOffItem = nullptr;

    // The item effects.
    void CreatePlainObject();
    void RunWizard(const std::function<int(TMainDataModule&)>& wizard);
    void OpenNewObjectDialog();
    void AllOn();
    void AllOff();

    std::function<bool(RSwitchOff&)> AskReason;
    // How the new-object dialog runs (a test replaces it).
    std::function<void(TGrLocation*)> RunNewObjectDialog;
};

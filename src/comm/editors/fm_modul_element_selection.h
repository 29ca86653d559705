#pragma once
// "Výběr modulu/prvku": creates an object's object elements (and the
// elements behind them) from what a module's hardware can carry. Given a
// module and an identification it creates them at once; otherwise the
// technician picks elements in the window: one by one, or a whole
// combination such as two analogue inputs and one digital.

#include "core/model/u_qor_available_element.h"

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTableView;
class TcxDataSource_Element;
class TcxDataSource_Module;
class TqorCustomer;
class TqorObject;
class TqorObjectElement;

class TfmModulElementSelection : public QDialog {
    Q_OBJECT
public:
    explicit TfmModulElementSelection(TqorCustomer* aCustomer, QWidget* parent = nullptr);
    ~TfmModulElementSelection() override;

    // True when elements were created (or the picker was confirmed).
    bool GetElements(TqorObject* aRUVObject, const QString& aModuleSN, const QString& aModuleAddr,
                     const QString& aElementIdentification);

    // The picker's actions (double clicks).
    void AddAvailableElement(int aElementRow);
    void RemoveSelected(int aSelectionRow);
    void AddCombination(int aCombinationRow);

    // The object element settings an element address prefix gives.
    static void SetObjectElementSettings(TqorObjectElement* oe, const QString& aElementAddress);

    TqorCustomer* FCustomer = nullptr;  // not owned
    TqorObject* FObject = nullptr;      // not owned
    TqorAvailableElements FGUIElements;  // the selection; not owning
    // The last GetElements stopped at a failed store (the message shown).
    bool FStoreFailed = false;

    QTableView* cxGridModul = nullptr;
    QTableView* cxGridElement = nullptr;
    QListWidget* lbCombination = nullptr;
    QListWidget* lbSelection = nullptr;
    QLabel* lblModulSN = nullptr;
    QLabel* lblModulAddr = nullptr;
    QLabel* lblElementIden = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    std::unique_ptr<TcxDataSource_Module> mdl;
    std::unique_ptr<TcxDataSource_Element> ele;

private:
    void RebuildSelection();
    // Creates the object elements of the selection; false after a failed
    // store (the message shown, what was stored before stays).
    bool CreateObjectElements();
};

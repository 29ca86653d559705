#pragma once
// The filter pickers of the journal windows (location, object, element,
// logger, module and, in the browser, user): their items and the rules by
// which they refill and enable one another. A filter on the place and one on
// the hardware or the user exclude each other.

#include <QObject>
#include <QVariant>

#include <initializer_list>

class QComboBox;
class TMainDataModule;

class TqorJournalPickers : public QObject {
    Q_OBJECT
public:
    // users may be null (the new-entry dialog has no user picker); bound: the
    // window belongs to one object, the place and hardware pickers stay off.
    TqorJournalPickers(TMainDataModule* dm, QComboBox* locations, QComboBox* objects, QComboBox* elements,
                       QComboBox* dataloggers, QComboBox* modules, QComboBox* users, bool bound, QObject* parent);

    // Fills every picker with all filters null (elements of the objects).
    void Fill();
    // Shows the bound object in the object picker (left at null when it is not listed).
    void ShowObject(int objectId);

    // The value of a picker's chosen item: Null (" -- bez filtru"), -1 (" -- neprázdný") or an id.
    static QVariant Value(const QComboBox* cb);
    // Chooses the item with the value; false (and nothing changed) when none has it.
    static bool Select(QComboBox* cb, const QVariant& value);

    void LocationChanged();
    void ObjectChanged();
    void ElementChanged();
    void DataloggerChanged();
    void ModuleChanged();
    void UserChanged();

private:
    // Whether the window is not bound and every named picker is null.
    bool Free(std::initializer_list<const QComboBox*> pickers) const;
    void Refill(QComboBox* cb, int dataType);
    void Enable(std::initializer_list<QComboBox*> pickers, bool on);

    TMainDataModule* FDm;
    QComboBox* FLocations;
    QComboBox* FObjects;
    QComboBox* FElements;
    QComboBox* FDataloggers;
    QComboBox* FModules;
    QComboBox* FUsers;
    bool FBound;
    bool FFilling = false;
};

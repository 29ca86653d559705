/*
 * Keeps the combo boxes of the journal filters consistent. Fill loads the lists; after that a
 * change in one box runs its handler, which refills dependent lists and enables or disables other
 * boxes. Refill works with signals blocked, so the handlers do not set each other off and each has
 * to bring its dependents up to date itself.
 */
#include "admin/u_journal_pickers.h"

#include "core/base/u_global_constant.h"
#include "core/data/dm_main.h"

#include <QComboBox>
#include <QSignalBlocker>

TqorJournalPickers::TqorJournalPickers(TMainDataModule* dm, QComboBox* locations, QComboBox* objects,
                                       QComboBox* elements, QComboBox* dataloggers, QComboBox* modules,
                                       QComboBox* users, bool bound, QObject* parent)
    : QObject(parent), FDm(dm), FLocations(locations), FObjects(objects), FElements(elements),
      FDataloggers(dataloggers), FModules(modules), FUsers(users), FBound(bound)
{
    for (QComboBox* cb : {FLocations, FObjects, FElements, FDataloggers, FModules, FUsers})
        if (cb)
            cb->setMaxVisibleItems(20);
    connect(FLocations, &QComboBox::currentIndexChanged, this, [this] { LocationChanged(); });
    connect(FObjects, &QComboBox::currentIndexChanged, this, [this] { ObjectChanged(); });
    connect(FElements, &QComboBox::currentIndexChanged, this, [this] { ElementChanged(); });
    connect(FDataloggers, &QComboBox::currentIndexChanged, this, [this] { DataloggerChanged(); });
    connect(FModules, &QComboBox::currentIndexChanged, this, [this] { ModuleChanged(); });
    if (FUsers)
        connect(FUsers, &QComboBox::currentIndexChanged, this, [this] { UserChanged(); });
}

QVariant TqorJournalPickers::Value(const QComboBox* cb)
{
    // No selection counts as no filter, the same as choosing the null item.
    if (!cb || cb->currentIndex() < 0)
        return QVariant();
    return cb->currentData();
}

bool TqorJournalPickers::Select(QComboBox* cb, const QVariant& value)
{
    for (int i = 0; i < cb->count(); ++i) {
        const QVariant v = cb->itemData(i);
        // toInt turns null into 0, so nullness is compared first; otherwise an item of value 0
        // would match the null filter.
        if (v.isNull() == value.isNull() && (v.isNull() || v.toInt() == value.toInt())) {
            cb->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

void TqorJournalPickers::Refill(QComboBox* cb, int dataType)
{
    if (!cb)
        return;
    // Read before clear, which would lose the choice. It is chosen again if the new list still has
    // it; otherwise the first item is taken, or none in an empty list.
    const QVariant keep = Value(cb);
    const TItemList items = FDm ? FDm->FillItems(TDataType(dataType), Value(FLocations), Value(FObjects),
                                                 Value(FDataloggers), Value(FModules), true)
                                : TItemList{};
    const QSignalBlocker block(cb);
    cb->clear();
    for (const auto& [text, value] : items)
        cb->addItem(text, value);
    if (!Select(cb, keep))
        cb->setCurrentIndex(cb->count() > 0 ? 0 : -1);
}

void TqorJournalPickers::Fill()
{
    FFilling = true;
    // Each list is filled with every filter null.
    for (QComboBox* cb : {FLocations, FObjects, FElements, FDataloggers, FModules, FUsers})
        if (cb) {
            const QSignalBlocker block(cb);
            cb->clear();
        }
    Refill(FLocations, dtLocations);
    Refill(FObjects, dtObjects);
    Refill(FElements, dtElementsForObject);
    Refill(FDataloggers, dtDataLoggers);
    Refill(FModules, dtModules);
    Refill(FUsers, dtUsers);
    FFilling = false;
    // The element picker is left out and stays usable in a bound window.
    if (FBound)
        Enable({FLocations, FObjects, FDataloggers, FModules, FUsers}, false);
}

void TqorJournalPickers::ShowObject(int objectId)
{
    // Blocked, so ObjectChanged does not run and the element list is not refilled for this object
    // here.
    const QSignalBlocker block(FObjects);
    Select(FObjects, objectId);
}

bool TqorJournalPickers::Free(std::initializer_list<const QComboBox*> pickers) const
{
    // A bound window is never free, so a later change cannot enable the pickers that Fill switched
    // off.
    if (FBound)
        return false;
    for (const QComboBox* cb : pickers)
        if (cb && !Value(cb).isNull())
            return false;
    return true;
}

void TqorJournalPickers::Enable(std::initializer_list<QComboBox*> pickers, bool on)
{
    for (QComboBox* cb : pickers)
        if (cb)
            cb->setEnabled(on);
}

void TqorJournalPickers::LocationChanged()
{
    if (FFilling)
        return;
    // The object list goes first, because the element list is then filtered by the object chosen
    // in it.
    Refill(FObjects, dtObjects);
    Refill(FElements, dtElementsForObject);
    // In an unbound window a chosen location, even the -1 item, makes Free false and turns logger,
    // module and user off; they come back once all three place pickers are null.
    Enable({FDataloggers, FModules, FUsers}, Free({FLocations, FObjects, FElements}));
}

void TqorJournalPickers::ObjectChanged()
{
    if (FFilling)
        return;
    Refill(FElements, dtElementsForObject);
    Enable({FLocations}, Free({FObjects, FElements}));
    Enable({FDataloggers, FModules, FUsers}, Free({FLocations, FObjects, FElements}));
}

void TqorJournalPickers::ElementChanged()
{
    if (FFilling)
        return;
    Enable({FLocations}, Free({FObjects, FElements, FDataloggers, FModules, FUsers}));
    Enable({FObjects}, Free({FElements, FDataloggers, FModules, FUsers}));
    Enable({FDataloggers, FModules, FUsers}, Free({FLocations, FObjects, FElements}));
}

void TqorJournalPickers::DataloggerChanged()
{
    if (FFilling)
        return;
    // Modules come before elements, whose filter takes the module chosen in the refilled list.
    Refill(FModules, dtModules);
    Refill(FElements, dtElementsForModul);
    Enable({FLocations, FObjects, FUsers}, Free({FDataloggers}));
}

void TqorJournalPickers::ModuleChanged()
{
    if (FFilling)
        return;
    Refill(FElements, dtElementsForModul);
    // The logger stays locked while a module is chosen, as a chosen object or element locks the
    // location.
    Enable({FDataloggers}, Free({FModules}));
    Enable({FLocations, FObjects, FUsers}, Free({FDataloggers, FModules}));
}

void TqorJournalPickers::UserChanged()
{
    if (FFilling)
        return;
    Enable({FLocations, FObjects, FElements, FDataloggers, FModules}, Free({FUsers}));
}

/*
 * Keeps the items of a print request in the order they were added and finds them by linear search,
 * so of several items with one type the first added wins.
 */
#include "core/data/u_param_list.h"

TqorParamItem* TqorParamList::Add(std::unique_ptr<TqorParamItem> aItem)
{
    if (!aItem)
        return nullptr;
    // The returned pointer stays valid when the vector grows, because only the owning pointers
    // move; RemoveByType or freeing the list ends it.
    FItems.push_back(std::move(aItem));
    return FItems.back().get();
}

TqorParamItem* TqorParamList::Add(int aItemType, void* aValueO, const QVariant& aValueV)
{
    return Add(std::make_unique<TqorParamItem>(aItemType, aValueO, aValueV));
}

TqorParamItem* TqorParamList::GetItem(int i) const
{
    return i >= 0 && i < Count() ? FItems[size_t(i)].get() : nullptr;
}

TqorParamItem* TqorParamList::GetItemByType(int aItemType) const
{
    for (const auto& it : FItems)
        if (it->ItemType == aItemType)
            return it.get();
    return nullptr;
}

int TqorParamList::GetMainPrintType() const
{
    for (const auto& it : FItems)
        if (it->ItemType < FirstParamItemType)
            return it->ItemType;
    return -1;
}

void TqorParamList::RemoveByType(int aItemType)
{
    std::erase_if(FItems, [aItemType](const auto& it) { return it->ItemType == aItemType; });
}

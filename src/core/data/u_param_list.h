#pragma once
// The typed parameter items of a print or export request. One item names the
// kind of print (types below 19), the others carry its period, objects,
// datasets and so on; what each type means is the printing module's business.
// The list lives here so that any subsystem can build a request without
// depending on printing.

#include <QVariant>

#include <memory>
#include <vector>

class TqorParamItem {
public:
    // The value is copied; the object is referenced, not owned (may be null).
    TqorParamItem(int aItemType, void* aValueO, const QVariant& aValueV)
        : ItemType(aItemType), ValueO(aValueO), ValueV(aValueV)
    {
    }
    virtual ~TqorParamItem() = default;

    int ItemType = 0;
    void* ValueO = nullptr;  // a dataset, a model object, a chart; not owned
    QVariant ValueV;         // a number, a text, a [from, to] list; may be null
};

// Item types below this are main print kinds.
inline constexpr int FirstParamItemType = 19;

// Owns its items; freeing the list frees them, never the objects they refer to.
class TqorParamList {
public:
    TqorParamList() = default;
    TqorParamList(const TqorParamList&) = delete;
    TqorParamList& operator=(const TqorParamList&) = delete;

    // Takes the item over; returns it.
    TqorParamItem* Add(std::unique_ptr<TqorParamItem> aItem);
    TqorParamItem* Add(int aItemType, void* aValueO, const QVariant& aValueV = QVariant());
    int Count() const { return int(FItems.size()); }
    // The i-th item; null outside the list.
    TqorParamItem* GetItem(int i) const;
    // The first item of that type in list order, or null.
    TqorParamItem* GetItemByType(int aItemType) const;
    // The type of the first item below 19, or -1 when there is none.
    int GetMainPrintType() const;

private:
    std::vector<std::unique_ptr<TqorParamItem>> FItems;
};

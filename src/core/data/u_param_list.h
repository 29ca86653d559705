#pragma once
// The typed parameter items of a print or export request. One item names the
// kind of print (types below 19), the others carry its period, objects,
// datasets and so on; what each type means is the printing module's business.
// The list lives here so that any subsystem can build a request without
// depending on printing.

#include "core/base/u_exception.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

class TqorParamItem {
public:
    // The value is copied; the object is referenced, not owned (may be null).
    TqorParamItem(int aItemType, void* aValueO, const QVariant& aValueV)
        : ItemType(aItemType), ValueO(aValueO), ValueV(aValueV)
    {
    }
    virtual ~TqorParamItem() = default;

    // Same, remembering the object's type so that a reader asking for
    // another type gets an error instead of a wrong cast.
    template <class T>
    TqorParamItem(int aItemType, T* aValueO, const QVariant& aValueV)
        : ItemType(aItemType), ValueO(const_cast<std::remove_const_t<T>*>(aValueO)), ValueV(aValueV),
          ValueOType(aValueO ? &typeid(T) : nullptr)
    {
    }

    int ItemType = 0;
    void* ValueO = nullptr;  // a dataset, a model object, a chart; not owned
    QVariant ValueV;         // a number, a text, a [from, to] list; may be null
    // Type the object was added with; null for an untyped (void*) object.
    const std::type_info* ValueOType = nullptr;

    // Whether the object was added as a T.
    template <class T>
    bool ObjectIs() const
    {
        return ValueO && ValueOType && *ValueOType == typeid(T);
    }
    // The object as a T: null when there is none; EqorError naming the item
    // when it was added as another type (or untyped).
    template <class T>
    T* ObjectAs() const
    {
        if (!ValueO)
            return nullptr;
        if (!ObjectIs<T>())
            throw EqorError(QString::fromUtf8("Položka tisku %1 nese objekt jiného typu.").arg(ItemType));
        return static_cast<T*>(ValueO);
    }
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
    // Typed object: readers check the type (TqorParamItem::ObjectAs).
    template <class T>
    TqorParamItem* Add(int aItemType, T* aValueO, const QVariant& aValueV = QVariant())
    {
        return Add(std::make_unique<TqorParamItem>(aItemType, aValueO, aValueV));
    }
    TqorParamItem* Add(int aItemType, std::nullptr_t, const QVariant& aValueV = QVariant())
    {
        return Add(aItemType, static_cast<void*>(nullptr), aValueV);
    }
    // Removes every item of that type.
    void RemoveByType(int aItemType);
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

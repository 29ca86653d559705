#pragma once
// Elements a module offers, used or not.

#include <QString>

#include <memory>
#include <vector>

class TqorElement;
class TqorModule;

class TqorAvailableElement {
public:
    int ElementType = 0;
    QString ElementAddress;
    QString ElementUserAddress;
    QString ElementName;
    QString ElementDescription;
    TqorElement* UsedElement = nullptr;  // not owned
    TqorModule* Module = nullptr;        // not owned
};

// Available elements; a module's own list owns them, an output list of a
// selection only points at them.
class TqorAvailableElements {
public:
    int Count() const { return int(FItems.size()); }
    TqorAvailableElement* GetItem(int i) const { return i >= 0 && i < Count() ? FItems[size_t(i)] : nullptr; }
    // Adds an item the list owns.
    TqorAvailableElement* Add(std::unique_ptr<TqorAvailableElement> item);
    // Adds a reference to an item owned elsewhere.
    void AddRef(TqorAvailableElement* item) { FItems.push_back(item); }
    // The items an identification names, added to aOutElements: an item
    // whose ElementName equals it (a two-character one padded, A1 -> A01),
    // else the names listed by the one show type of category 8 whose Czech
    // text begins with the identification and " - [" ("A2D1 - [A01,A02,D01]").
    // 1 or the number of items then in aOutElements; -1 for two or more
    // such show types, -2 for none (nothing added then).
    int GetElementByUserAddress(TqorAvailableElements& aOutElements, const QString& aElementIdentification) const;

private:
    std::vector<TqorAvailableElement*> FItems;
    std::vector<std::unique_ptr<TqorAvailableElement>> FOwned;
};

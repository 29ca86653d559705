/*
 * Holds each item through its own unique_ptr, so raw pointers handed out by Add and GetItem
 * survive growth and reordering of the vector. They end with the list or with the owner that
 * Extract returns.
 */
#pragma once

#include <memory>
#include <utility>
#include <vector>

// A small owning list in load order.
template <class T>
class TqorOwnedList {
public:
    int Count() const { return int(FItems.size()); }
    T* GetItem(int i) const { return i >= 0 && i < Count() ? FItems[size_t(i)].get() : nullptr; }
    T* Add(std::unique_ptr<T> item)
    {
        FItems.push_back(std::move(item));
        return FItems.back().get();
    }
    int IndexOf(const T* item) const
    {
        for (int i = 0; i < Count(); ++i)
            if (FItems[size_t(i)].get() == item)
                return i;
        return -1;
    }
    // Takes an item out without freeing it.
    std::unique_ptr<T> Extract(const T* item)
    {
        const int i = IndexOf(item);
        if (i < 0)
            return nullptr;
        std::unique_ptr<T> p = std::move(FItems[size_t(i)]);
        // Later items move down by one, so indexes held by callers shift.
        FItems.erase(FItems.begin() + i);
        return p;
    }
    // Indexes are not checked, unlike in GetItem.
    void Exchange(int a, int b) { std::swap(FItems[size_t(a)], FItems[size_t(b)]); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

protected:
    std::vector<std::unique_ptr<T>> FItems;
};

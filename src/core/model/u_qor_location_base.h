#pragma once

#include <QString>

#include <memory>

class TqorObjects;

// What an object needs of the location that holds it; the location class
// derives from it.
class TqorLocationBase {
public:
    virtual ~TqorLocationBase();
    virtual int LocationId() const = 0;
    virtual QString LocationName() const = 0;
    // The objects of the location; owning.
    TqorObjects& Objects() { return *FObjects; }

protected:
    TqorLocationBase();

private:
    std::unique_ptr<TqorObjects> FObjects;
};

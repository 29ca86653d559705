#pragma once
// What the main data module reaches of the hardware map. The map lives in
// the views (which core must not include): the map frame registers itself
// with the data module while it exists (TMainDataModule::HardwareMap).

#include <QString>

class TqorCustomer;
class TqorDatalogger;

class IqorHardwareMap {
public:
    virtual ~IqorHardwareMap() = default;
    // The map takes the customer (null: keeps its own) and reloads its
    // background picture.
    virtual void ChangeBackGround(TqorCustomer* customer) = 0;
    // The box of the logger of that customer takes the status and the text;
    // false when the map shows no such box.
    virtual bool SetObjectStatus(TqorCustomer* customer, TqorDatalogger* logger, int status,
                                 const QString& text) = 0;
    // Every box is shown or hidden by its logger's setting `visible`.
    virtual void ApplyObjectsVisible() = 0;
    // Stores visibility and position (screen coordinates) of one logger and
    // moves its box; false when no box shows it.
    virtual bool SetObjectVisible(int customerId, int loggerId, int x, int y, bool visible) = 0;
};

#pragma once
// What the model objects need around them: their customer, the log, the
// clock, and the on-line constants they share.

#include "core/base/u_global_constant.h"
#include "core/base/u_interface.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class TqorElement;
class TqorModule;
class TqorObject;

// What the model objects here need of their customer. The customer class
// implements it and installs a resolver from RCustomerInfo::customer to it
// (SetModelCustomerResolver); without one every answer is the default.
class IqorModelCustomer {
public:
    virtual ~IqorModelCustomer() = default;
    virtual TqorElement* GetElementById(int pId) = 0;
    virtual TqorModule* GetModuleById(int pId) = 0;
    // Show the customer's own calibration values instead of the raw ones.
    virtual bool CustomValues() const = 0;
    // The workstation setting ShowLastValue of this workstation's Client row.
    virtual bool ShowLastValue() const = 0;
    // The logged-in user, for the journal; Null when nobody is logged in.
    virtual QVariant UserID() const = 0;

    // Number of customers the application holds (voice alarms go quiet
    // for alarm states from ten customers on).
    virtual int CustomersCount() const { return 1; }
    // A setting of this workstation's Client row ("retry_interval",
    // "loc_non_visible", ...); empty when it has none.
    virtual QString ClientSetting(const QString& /*name*/) const { return QString(); }
    // The "result" part of the customer's cached reverse geocoding of a position.
    virtual QString GetAddressText(double /*latitude*/, double /*longitude*/) { return QString(); }
    // Every object of the customer (its Objects index), in load order.
    virtual std::vector<TqorObject*> AllObjects() const { return {}; }
    // A new object was stored: the customer takes it into its index and
    // lets its loggers link their elements to it.
    virtual void ObjectAdded(TqorObject* /*aObject*/) {}
    // Recounts how many objects use each element.
    virtual void RecalcUsedCount() {}
};
using TqorModelCustomerResolver = std::function<IqorModelCustomer*(TqorCustomer*)>;
void SetModelCustomerResolver(TqorModelCustomerResolver resolver);
IqorModelCustomer* ModelCustomer(const RCustomerInfo& ci);

// Where the model's log lines go: the application log, or a test's sink.
using TqorModelLogSink = std::function<void(const QString&, TqorLoggingType)>;
void SetModelLogSink(TqorModelLogSink sink);
void ModelLog(const QString& text, TqorLoggingType type = ltState);

// The clock the on-line rule measures staleness with; tests replace it.
using TqorModelClock = std::function<QDateTime()>;
void SetModelClock(TqorModelClock clock);
QDateTime ModelNow();
// The same instant as milliseconds since the epoch; cheap (no time zone work).
qint64 ModelNowMs();

// Minutes without a new logger time stamp after which an element is stale.
inline constexpr int OnLineStaleMinutes = 7;
// On-line states used by the model (the 17 states of ElementOnLineStates).
inline constexpr int osOK = 1;
inline constexpr int osErrRead = 13;
inline constexpr int osNotLoaded = 16;
// State of a new on-line row, before the logger service writes one.
inline constexpr int osNewOnLineRow = 111;
// show_type of an object element that is not shown.
inline constexpr int ShowTypeNoShow = 65;

enum TqorCreateRecordMode { crmDefault, crmCreate };

#pragma once
// The customers of the running configuration (one per configured database,
// only the first on an administrative workstation) and the control-room
// event queue built from their cached on-line rows.

#include "core/model/u_qor_customer.h"

#include <QDateTime>

#include <memory>

class IConfigFile;
class IGuiInfo;
class TdmPrint;
class TdbMain;

// One queued control-room event.
class TqorMultiClientEvent {
public:
    int customer_id = 0;
    int Object_id = 0;
    int State_id = 0;
    TqorObject* QorObject = nullptr;  // not owned
};

class TqorMultiClientEvents : public TqorOwnedList<TqorMultiClientEvent> {
public:
    void Clear() { FItems.clear(); }
    // Set when a rebuild queued an event never queued before; the main
    // window resets it after its notice.
    bool NewEventAdded = false;
    // When the queue's spoken notice was last handed to the voice thread.
    QDateTime LastVoiceNotification;
};

// Decides which on-line state the control room takes, by the object's mode
// (0 never, 1 when no workstation watches it, 2 always).
struct TqorEventQueueRules {
    // Alarm states (min, max) and crash states (min, max).
    static bool IsAlarm(int state) { return state == 8 || state == 9; }
    static bool IsCrash(int state) { return state == 11 || state == 12; }
    // Workstations at positions after this one do not count as watching.
    static constexpr int WatchPositions = 61;
    static bool Takes(int mode, const QString& clients_watch);
};

class TqorCustomers : public TqorOwnedList<TqorCustomer> {
public:
    // Builds one customer per configured database; gui (the splash) reports
    // each one when given.
    TqorCustomers(const IConfigFile& ConfigFile, IqorModelDb* DbMain, TdmPrint* aDMPrint, IGuiInfo* gui = nullptr);
    ~TqorCustomers();
    TqorCustomers(const TqorCustomers&) = delete;
    TqorCustomers& operator=(const TqorCustomers&) = delete;

    void LoadData();
    TqorCustomer* GetCustomerById(int pCustomer_id) const;
    // A new customer on the first database, not yet stored (customer_id -1).
    std::unique_ptr<TqorCustomer> CreateCustomer();
    // Stores a new customer and adds it: 0; -1 when its customer_id is below
    // 0 or the write failed (then it is in no list and is freed).
    int AddCustomer(std::unique_ptr<TqorCustomer> aCustomer, TqorCustomer** aStored = nullptr);
    // Rebuilds the event queue; nothing when there is none.
    void ActualizeEvents();

    std::unique_ptr<TqorMultiClientEvents> MultiClientEvents;
    IqorModelDb* FDBMain = nullptr;  // not owned
    TdmPrint* FDmPrint = nullptr;    // not owned
    // The first configured database: new customers are created on it.
    RCustomerInfo ci;

private:
    TqorCustomer* Append(std::unique_ptr<TqorCustomer> c);
    void QueueObject(TqorObject* aObject, int customer_id, int object_id, int S, int V);
};

// What the application object holds: the database adapter of the model and
// the customers over it.
class TqorCustomersModel {
public:
    TqorCustomersModel(const IConfigFile& ConfigFile, TdbMain* DbMain, TdmPrint* aDMPrint, IGuiInfo* gui = nullptr);
    ~TqorCustomersModel();
    TqorCustomers& Customers() { return *FCustomers; }

private:
    std::unique_ptr<IqorModelDb> FDb;
    std::unique_ptr<TqorCustomers> FCustomers;
};

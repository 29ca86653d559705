#pragma once
// One configured customer database: the root of its object model. Loads the
// templates, this workstation's record, the loggers, the workstations and the
// locations from the level-2 cache, links objects to the hardware, answers
// the lookups of the rest of the program and geocodes GPS positions.

#include "core/model/u_qor_client.h"
#include "core/model/u_qor_datalogger.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_base_object.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_model_env.h"
#include "core/model/u_qor_module.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_owned_list.h"
#include "core/model/u_qor_template.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TqorLocations : public TqorOwnedList<TqorLocation> {};
class TqorClients : public TqorOwnedList<TqorClient> {};

// A non-owning index of model objects in load order.
template <class T>
class TqorIndex {
public:
    int Count() const { return int(FItems.size()); }
    T* GetItem(int i) const { return i >= 0 && i < Count() ? FItems[size_t(i)] : nullptr; }
    void Add(T* item) { FItems.push_back(item); }
    void Clear() { FItems.clear(); }
    const std::vector<T*>& Items() const { return FItems; }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<T*> FItems;
};
using TqorObjectIndex = TqorIndex<TqorObject>;
using TqorModuleIndex = TqorIndex<TqorModule>;

// The reverse-geocoding service. The GET goes through HttpGet (the program
// installs the communication layer's HTTP helper; tests a stub); a false
// result is a request that did not complete.
struct TqorGeocodingService {
    // Scheme and host of the service; HTTPS so that the answer is the
    // service's own (certificates are checked by the HTTP helper).
    QString BaseUrl = QStringLiteral("https://services.tavrin.cz");
    QString Path = QStringLiteral("/services/nominatim/reverse.php");
    std::function<bool(const QString& url, QStringList& lines)> HttpGet;
};
void SetGeocodingService(const TqorGeocodingService& service);
const TqorGeocodingService& GeocodingService();
// The whole request address of a position (parameters joined with "&").
QString GeocodingUrl(double dLat, double dLon);
// The answer stored for a position whose request failed. It is returned to
// the caller but never kept in the shared cache, so a later call asks again.
inline constexpr const char* kGeocodingError = "ERROR";

class TdmPrint;

class TqorCustomer : public TqorBaseObject, public IqorModelCustomer {
public:
    // Builds and loads the whole customer (see LoadAll for the order).
    TqorCustomer(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, TdmPrint* aDMPrint,
                 const RRecordKey& pRecordKey);
    ~TqorCustomer() override;

    // Reloads rows and settings of the customer, its loggers, locations
    // (with objects and elements) and workstations. Never adds or removes
    // list items.
    void LoadData();

    TqorLocation* GetLocationById(int pId) const;
    TqorObject* GetObjectById(int pId) const;
    TqorObject* GetObjectBySn(const QString& pSN) const;
    QString GetFreeObjectSN() const;
    TqorElement* GetElementById(int pId) override;
    TqorDatalogger* GetDataloggerBySN(const QString& pSN) const;
    TqorDatalogger* GetDataloggerById(int pId) const;
    TqorModule* GetModuleById(int pId) override;
    TqorModule* GetModuleBySN(const QString& pSN) const;
    // Worst on-line state of the locations this workstation shows.
    int GetState() const;
    // $00BBGGRR colour of GetState for the customer button.
    quint32 GUIGetColorStatus() const;
    static quint32 ColorOfState(int aState);

    std::unique_ptr<TqorLocation> CreateLocation();
    // Stores a new location and adds it: 0, or -1 when the write failed
    // (nothing is stored then, the location is in no list and is freed).
    int AddLocation(std::unique_ptr<TqorLocation> aLocation, TqorLocation** aStored = nullptr);
    std::unique_ptr<TqorDatalogger> CreateDatalogger();
    // Same as AddLocation for a logger.
    // aNextId: the identifier is the largest + 1, taken in the insert's transaction.
    int AddDataLogger(std::unique_ptr<TqorDatalogger> aDataLogger, TqorDatalogger** aStored = nullptr,
                      bool aNextId = false);
    void RecalcUsedCount() override;
    void PrepareAvailableDataloggers(bool aRecreate);

    // The geocoding answer (XML text) of a position, from the shared cache
    // or the service; "ERROR" when the service gave none.
    QString GetAddress(double dLat, double dLon);
    // The three steps of GetAddress, for callers that keep the network off
    // their thread. The cache read: true with the answer when the cache
    // holds a usable one; rowExists tells whether a row (maybe a failed
    // answer of an older installation) is there. Database errors pass through.
    bool CachedAddress(double dLat, double dLon, QString& answer, bool& rowExists);
    // The service's answer; empty when it gave none. Touches no database,
    // so it may run on any thread.
    static QString FetchAddress(double dLat, double dLon);
    // Keeps an answer in the shared cache; a failure is logged.
    void StoreAddress(double dLat, double dLon, const QString& answer, bool rowExists);
    // One place name of such an answer; "---" when missing. "BEST" takes
    // the county, else the state, else the country.
    static QString GetAddressPart(const QString& sXml, const QString& sPart);

    // IqorModelCustomer
    bool CustomValues() const override { return FCustomValues; }
    bool ShowLastValue() const override;
    QVariant UserID() const override;
    int CustomersCount() const override;
    QString ClientSetting(const QString& name) const override;
    QString GetAddressText(double latitude, double longitude) override;
    std::vector<TqorObject*> AllObjects() const override { return Objects.Items(); }
    void ObjectAdded(TqorObject* aObject) override;

    // The logged-in user (written by the login).
    int UserIDValue() const { return FUserID; }
    void SetUserID(int v) { FUserID = v; }
    const QString& UserFullname() const { return FUserFullname; }
    void SetUserFullname(const QString& v) { FUserFullname = v; }
    void SetCustomValues(bool v) { FCustomValues = v; }
    // Gives a new customer its identifier: description, key and row.
    void SetCustomerId(int id);
    TdmPrint* DmPrint() const { return FDmPrint; }

    // How many customers the application holds; set by the customers list.
    std::function<int()> CustomersCountSource;

    TqorLocations Locations;
    TqorDataloggers Dataloggers;
    TqorObjectIndex Objects;   // not owning
    TqorModuleIndex Modules;   // not owning
    std::unique_ptr<TqorClient> Client;
    TqorClients Clients;
    TqorXmlTemplates XmlTemplates;
    std::unique_ptr<TqorAvailableDataloggers> AvailableDataloggers;

private:
    void LoadAll();
    // Identifiers of the rows of a level-2 table that belong to this
    // customer, in table order; ordered by the identifier when asked.
    std::vector<int> ChildIds(const QString& table, const QString& idField, bool sorted = false);
    QString LoadRow();

    TdmPrint* FDmPrint = nullptr;  // not owned
    int FUserID = 0;
    QString FUserFullname;
    bool FCustomValues = false;
    // While the locations load, every object element asks for its element
    // by id: the elements by id, gathered once for that step. Null outside
    // it (elements come and go later).
    std::unique_ptr<QHash<int, TqorElement*>> FElementsById;
};

// Installs the resolver from RCustomerInfo::customer to the customer's
// model interface and the user of saved rows (idempotent).
void InstallCustomerModelHooks();

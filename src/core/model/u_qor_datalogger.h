#pragma once
// Loggers of a customer: the row and settings, the modules (which own the
// elements), an index of the elements, the objects showing them, the named
// status values and the values a logger reader keeps on it.

#include "core/model/u_qor_base_object.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_model_env.h"
#include "core/model/u_qor_module.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_owned_list.h"

#include <QVariant>

#include <atomic>
#include <mutex>

// A non-owning list of elements in module order, then element order.
class TqorElementIndex {
public:
    int Count() const { return int(FItems.size()); }
    TqorElement* GetItem(int i) const { return i >= 0 && i < Count() ? FItems[size_t(i)] : nullptr; }
    void Add(TqorElement* e) { FItems.push_back(e); }
    void Clear() { FItems.clear(); }
    TqorElement* GetElementById(int pId) const;
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<TqorElement*> FItems;
};

class TqorUserValue {
public:
    QString Nazev;
    quint16 IDVAr = 0;
    quint16 Position = 0;
    quint8 Mask = 0;
    QDateTime DT_Currrent;
    QDateTime DT_Previous;
    QVariant Value_Current;
    QVariant Value_Previous;
    bool NeedSave = false;
};

struct RGspPoint {
    double Latitude = 0;
    double Longitude = 0;
    QDateTime TimeStamp;
};

struct RGpsInfo {
    bool GPSActive = false;
    RGspPoint Current;
    RGspPoint Previous;
};

// Customer-specific behaviour of loggers, in one place.
struct TqorDataloggerRules {
    // The version prefix of loggers that report the status bits.
    static QString StatusBitsVersionPrefix(int customer_id)
    {
        return customer_id == 161 ? QStringLiteral("Zelk3") : QStringLiteral("Zelk32BOX");
    }
};

class TqorDatalogger : public TqorBaseObject {
public:
    TqorDatalogger(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey,
                   TqorCreateRecordMode aCreateMode = crmDefault);
    ~TqorDatalogger() override;

    // (Re)loads settings, status values, modules, hardware area and notice
    // settings. A module already held is refreshed, never added twice.
    void ReinitializeAfterCreate();
    void LoadData();
    void FillUpModel();
    int GetNewTimeId(const QDateTime& timeClient = QDateTime()) override;
    std::unique_ptr<TqorModule> CreateModule(const QString& aSn, const QString& aAddress);
    // Stores a new module (row and settings in one transaction) and adds
    // it: 0, or -1 when the write failed (the module is then freed).
    // aNextId: the identifier is the largest + 1, taken in the insert's transaction.
    int AddModule(std::unique_ptr<TqorModule> aModule, TqorModule** aStored = nullptr, bool aNextId = false);
    TqorModule* GetModuleById(int aModulId) const;
    TqorModule* GetModuleBySN(const QString& aModul_SN) const;
    TqorModule* GetModuleByAddr(const QString& aModul_Addr) const;
    QString GetUserName() const;
    void CreateJournal(int JournalType, int MessageType, const QString& MessageShort, const QString& MessageLog);
    int HardwareTest_Sirena(int aPeriod_ms);

    QDateTime ReadingTime() const;
    void SetReadingTime(const QDateTime& v);
    int Datalogger_id() const { return FDatalogger_id; }
    int PingErrCnt() const { return FPingErrCnt.load(); }
    void SetPingErrCnt(int v) { FPingErrCnt.store(v); }
    int CommErrCnt() const { return FCommErrCnt.load(); }
    void SetCommErrCnt(int v) { FCommErrCnt.store(v); }
    const QString& ntf_nocomm() const { return Fntf_nocomm; }
    int ntf_nocomm_first() const { return Fntf_nocomm_first; }
    int ntf_nocomm_repeat() const { return Fntf_nocomm_repeat; }
    const QString& HW_Area_name() const { return FHW_Area_name; }
    const QString& HW_Area_description() const { return FHW_Area_description; }

    // Kept by the logger's reader thread and read by the main thread for
    // display: each call copies under the logger's own lock, so either
    // thread may call them at any time and never sees half a change.
    RCustomerInfo HW_ci() const;
    void SetHW_ci(const RCustomerInfo& v);
    RGpsInfo GPSInfo() const;
    void SetGPSInfo(const RGpsInfo& v);
    // The current point becomes the previous one and p the current, in one step.
    void AddGpsPoint(const RGspPoint& p);

    TqorElementIndex Elements;
    TqorOwnedList<TqorModule> Modules;
    std::vector<TqorObject*> Objects;  // not owned
    TqorOwnedList<TqorUserValue> UserValues;

private:
    mutable std::mutex FReadingTimeLock;
    QDateTime FReadingTime;
    mutable std::mutex FReaderValuesLock;  // guards FHW_ci and FGPSInfo
    RCustomerInfo FHW_ci;
    RGpsInfo FGPSInfo;
    int FDatalogger_id = 0;
    std::atomic<int> FPingErrCnt{0};
    std::atomic<int> FCommErrCnt{0};
    QString Fntf_nocomm;
    int Fntf_nocomm_first = 15;
    int Fntf_nocomm_repeat = 60;
    QString FHW_Area_name;
    QString FHW_Area_description;
};

class TqorDataloggers : public TqorOwnedList<TqorDatalogger> {
public:
    TqorElement* GetElementById(int pId) const;
    TqorModule* GetModuleBySN(const QString& aSn) const;
    TqorModule* GetModuleByAddres(const QString& aAddress) const;
    void FillUpModel();
};

class TqorAvailableDatalogger {
public:
    QString ModuleName;
    QString ModuleKey;
    QString Xml;
    QString Master;
    QString Slave;
    QString Typ;
    TqorCustomer* Customer = nullptr;  // not owned
};

class TqorAvailableDataloggers : public TqorOwnedList<TqorAvailableDatalogger> {
public:
    TqorAvailableDatalogger* GetDataloggerBySN(const QString& aSn) const;
};

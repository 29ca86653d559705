#pragma once
// The object model of one customer database: model objects over mirrored
// rows (elements, modules, object elements, objects) and their common base.
//
// Ownership: owning lists hold std::unique_ptr; every other link between
// model objects (object element -> element, element -> module, module ->
// logger, object -> location) is a plain non-owning pointer.
//
// The model lives on the main thread. The fields a logger reader thread
// keeps (HW_Value, HW_State, the alarm starts, ...) are atomics, so the
// reader may write them while the main thread reads.

#include "core/base/u_global_constant.h"
#include "core/base/u_interface.h"
#include "core/model/u_kvk.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

class IqorModelDb;
class TqorDatalogger;
class TqorElement;
class TqorModule;
class TqorObject;
class TqorObjectElement;
class TqorDataSet;
class TqorObjectData;

// ---------------------------------------------------------------------------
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

// Customer-specific behaviour of this part of the model, in one place.
struct TqorModelRules {
    // Customers whose elements never turn stale by themselves.
    static bool NeverStale(int customer_id) { return customer_id == 144 || customer_id == 161 || customer_id == 523; }
    // Customers whose module lists its elements by index_id.
    static bool ElementsByIndexId(int customer_id) { return customer_id == 144 || customer_id == 161; }
    // Customer whose object names carry the place number.
    static bool NameWithPlaceNumber(int customer_id) { return customer_id == 48; }
    // Customer whose blast freezer run ends when the lid opens (value2 = 1)
    // after the run's end, and whose run-up text is the short one.
    static bool FreezerEndsWithLid(int customer_id) { return customer_id == 49; }
    static bool FreezerShortRunUpText(int customer_id) { return customer_id == 49; }
};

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

// A rectangle as left, top, right and bottom (right - left is the width).
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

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
        FItems.erase(FItems.begin() + i);
        return p;
    }
    void Exchange(int a, int b) { std::swap(FItems[size_t(a)], FItems[size_t(b)]); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

protected:
    std::vector<std::unique_ptr<T>> FItems;
};

// A request row read back: the record and the copy of the row it reads.
struct TqorChangeResponse {
    std::unique_ptr<TqorDataSet> DataSet;
    std::unique_ptr<TqorRecord> Record;  // destroyed first
    ~TqorChangeResponse();
};

// ---------------------------------------------------------------------------
class TqorBaseObject {
public:
    TqorBaseObject(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey);
    virtual ~TqorBaseObject();
    TqorBaseObject(const TqorBaseObject&) = delete;
    TqorBaseObject& operator=(const TqorBaseObject&) = delete;

    // Slot 0: appends a TimeData row and gives its time_id; -1 on failure.
    // A null timeClient means now.
    virtual int GetNewTimeId(const QDateTime& timeClient = QDateTime());
    // Slot 1: writes the row with fresh audit values; 0. Raises EqorError
    // (and writes nothing) when no time identifier can be had.
    virtual int SaveToServer();
    // Slot 2: sets and writes the row's state.
    virtual void SetQORState(int aQorState, int aStateFlag, int aInterval);
    // Slot 3: sets the row's active and writes the row.
    virtual void SetQorActive(int aQorActive, int aActiveFlag, int aInterval);

    // Writes the row with the audit values the caller prepared in aCi.
    int SaveToServer(RCustomerInfo& aCi);

    QString GetDataForJournal();
    QString GetXmlTemplate(const QString& aKeyName);
    // Files a request for the logger service; the new change_id, -1 on failure.
    int ChangeHandlingRequest(int aChangeType, int aClientDestination, const QString& aRequest);
    // The whole request row, or null.
    std::unique_ptr<TqorChangeResponse> ChangeHandlingResponse(int aChangeId);
    void Log(const QString& aText, TqorLoggingType loggingType = ltState) const;

    TqorXmlRecord* XmlFields() const { return FxmlFields.get(); }
    int HW_time_id_changed() const { return FHW_time_id_changed.load(); }
    void SetHW_time_id_changed(int v) { FHW_time_id_changed.store(v); }
    const RRecordKey& RecordKey() const { return FRecordKey; }
    IqorModelDb* DbMain() const { return FDBMain; }

    // The second key value (the row's own identifier).
    int Id() const;
    // A column of the row as integer / text; 0 / empty when missing or null.
    int FieldInt(const QString& name) const;
    QString FieldStr(const QString& name) const;

    // Sets the identifier of a newly stored row into the key, the record's
    // key and the row's field.
    void SetNewId(const QString& idField, int id);

    RCustomerInfo ci;
    std::unique_ptr<TqorRecord> qorRecord;

protected:
    // A record over the level-2 cached table of this class, writing to its
    // remote table. A table the cache does not have gives a record without
    // fields (and a log line).
    std::unique_ptr<TqorRecord> MakeRecord(const QString& table, const RRecordKey& key);
    // Settings of the record type when the row has an xmlcfg column.
    void CreateXmlFields(int recordType);
    // Takes the row's xmlcfg text into the settings; true when a changed
    // text was parsed. A broken document is logged, never raised.
    bool LoadXmlFields();
    // Inserts one Journal row with these columns (time ids and texts added).
    void InsertJournal(const QList<QPair<QString, QVariant>>& keyColumns, int JournalType, int MessageType,
                       const QString& MessageShort, const QString& MessageLog);
    // ci.SaveTime_id := a new time identifier; raises EqorError when none.
    void TakeSaveTimeId();
    // Appends the TimeData row, with the logger when given.
    int NewTimeId(const QDateTime& timeClient, const QVariant& datalogger_id);

    RRecordKey FRecordKey;
    std::unique_ptr<TqorXmlRecord> FxmlFields;
    std::atomic<int> FHW_time_id_changed{0};
    IqorModelDb* FDBMain = nullptr;  // not owned
    QString FLastXmlText;
    bool FXmlTextSeen = false;
    quint64 FLastXmlStamp = 0;  // the row's value stamp when FLastXmlText was taken
};

// Number in a settings field; NaN when empty or not a number (logged).
double XmlValueToNumber(const TqorXMLField* field);

// Reader-thread values that are date-times: milliseconds since the epoch,
// 0 when none.
using TqorAtomicTime = std::atomic<qint64>;

// ---------------------------------------------------------------------------
class TqorElement : public TqorBaseObject {
public:
    TqorElement(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey,
                TqorCreateRecordMode aCreateMode = crmDefault);
    ~TqorElement() override;

    void ReinitializeAfterCreate();
    void LoadData();
    void FillUpModel();
    void CreateJournal(int JournalType, int MessageType, const QString& MessageShort, const QString& MessageLog);

    TqorModule* Module() const { return FModule; }
    void SetModule(TqorModule* m) { FModule = m; }
    int UsedCount() const { return FUsedCount; }
    void SetUsedCount(int v) { FUsedCount = v; }
    TqorObject* FirstUsingObject() const { return FFirstUsingObject; }
    void SetFirstUsingObject(TqorObject* o) { FFirstUsingObject = o; }

    int EType() const { return FEType; }
    double HW_min() const { return FHW_min; }
    double HW_Max() const { return FHW_Max; }
    double Alarm_min() const { return FAlarm_min; }
    double Alarm_max() const { return FAlarm_max; }
    double Crash_min() const { return FCrash_min; }
    double Crash_max() const { return FCrash_max; }
    int DecimalPlace() const { return FDecimalPlace; }
    double Value_multiplicator() const { return Fvalue_multiplicator; }

    double OnLineValue() const { return FOnLineValue; }
    int OnLineState() const { return FOnLineState; }
    double OnLineValueC() const { return FOnLineValueC; }
    int OnLineStateC() const { return FOnLineStateC; }
    const QDateTime& OnLine_Time_datalogger() const { return FOnLine_Time_datalogger; }
    const QDateTime& OnLinePrev_Time_datalogger() const { return FOnLinePrev_Time_datalogger; }
    QDateTime OnLineIdleTime() const { return QDateTime::fromMSecsSinceEpoch(FOnLineIdleMs); }
    double OnLinePrevValue() const { return FOnLinePrevValue; }
    void SetOnLinePrevValue(double v) { FOnLinePrevValue = v; }
    int OnLinePrevState() const { return FOnLInePrevState; }
    void SetOnLinePrevState(int v) { FOnLInePrevState = v; }

    // Kept by a logger reader thread.
    double HW_Value() const { return FHW_Value.load(); }
    void SetHW_Value(double v) { FHW_Value.store(v); }
    double HW_ValuePrev() const { return FHW_ValuePrev.load(); }
    void SetHW_ValuePrev(double v) { FHW_ValuePrev.store(v); }
    int HW_State() const { return FHW_State.load(); }
    void SetHW_State(int v) { FHW_State.store(v); }
    int HW_StatePrev() const { return FHW_StatePrev.load(); }
    void SetHW_StatePrev(int v) { FHW_StatePrev.store(v); }
    int OnLInePrevCnt() const { return FOnLInePrevCnt.load(); }
    void SetOnLInePrevCnt(int v) { FOnLInePrevCnt.store(v); }
    int DigitalAlarmHandled() const { return FDigitalAlarmHandled.load(); }
    void SetDigitalAlarmHandled(int v) { FDigitalAlarmHandled.store(v); }
    int ErrCounter() const { return FErrCounter.load(); }
    void SetErrCounter(int v) { FErrCounter.store(v); }
    // Date-times as milliseconds since the epoch, 0 for none; the delays
    // are spans in milliseconds.
    qint64 DigitalAlarmTimeStart() const { return FDigitalAlarmTimeStart.load(); }
    void SetDigitalAlarmTimeStart(qint64 v) { FDigitalAlarmTimeStart.store(v); }
    qint64 AlarmDelay() const { return FAlarmDelay.load(); }
    void SetAlarmDelay(qint64 v) { FAlarmDelay.store(v); }
    qint64 CrashDelay() const { return FCrashDelay.load(); }
    void SetCrashDelay(qint64 v) { FCrashDelay.store(v); }
    qint64 AlarmStart() const { return FAlarmStart.load(); }
    void SetAlarmStart(qint64 v) { FAlarmStart.store(v); }
    qint64 CrashStart() const { return FCrashStart.load(); }
    void SetCrashStart(qint64 v) { FCrashStart.store(v); }

    std::unique_ptr<TqorRecord> OnLine;

private:
    void ReadSettings();
    QString OwnerText() const;

    // Columns of the on-line row the reload reads (owned by OnLine).
    TqorField* FTimeField = nullptr;
    TqorField* FValueField = nullptr;
    TqorField* FStateField = nullptr;
    TqorField* FValueCField = nullptr;
    TqorField* FStateCField = nullptr;
    TqorModule* FModule = nullptr;              // not owned
    int FUsedCount = 0;
    TqorObject* FFirstUsingObject = nullptr;    // not owned
    int FEType = 0;
    double FHW_min = NAN, FHW_Max = NAN;
    double FAlarm_min = NAN, FAlarm_max = NAN;
    double FCrash_min = NAN, FCrash_max = NAN;
    std::atomic<double> FHW_Value{0}, FHW_ValuePrev{0};
    std::atomic<int> FHW_State{0}, FHW_StatePrev{0};
    int FDecimalPlace = 1;
    double Fvalue_multiplicator = 0.01;
    double FOnLineValue = 0;
    int FOnLineState = osNotLoaded;
    double FOnLineValueC = 0;
    int FOnLineStateC = osNotLoaded;
    QDateTime FOnLine_Time_datalogger;
    QDateTime FOnLinePrev_Time_datalogger;
    double FOnLinePrevValue = 0;
    int FOnLInePrevState = 0;
    std::atomic<int> FOnLInePrevCnt{0};
    qint64 FOnLineIdleMs = 0;  // ms since the epoch
    TqorAtomicTime FDigitalAlarmTimeStart{0};
    std::atomic<int> FDigitalAlarmHandled{0};
    TqorAtomicTime FAlarmDelay{0}, FCrashDelay{0};
    TqorAtomicTime FAlarmStart{0}, FCrashStart{0};
    std::atomic<int> FErrCounter{0};
};

class TqorElements : public TqorOwnedList<TqorElement> {
public:
    TqorElement* GetElementById(int pId) const;
};

// ---------------------------------------------------------------------------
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

private:
    std::vector<TqorAvailableElement*> FItems;
    std::vector<std::unique_ptr<TqorAvailableElement>> FOwned;
};

class TqorModule : public TqorBaseObject {
public:
    TqorModule(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey);
    ~TqorModule() override;

    void LoadData();
    TqorElement* GetElementByAddress(const QString& aAddress) const;
    int GetAvailableElements(TqorAvailableElements& aElements);
    int GetAvailableElementsByUserAddres(TqorAvailableElements& aElementsOut, const QString& sUserNames);
    std::unique_ptr<TqorElement> CreateElement();
    // Stores a new element and adds it to Elements: 0, or -1 when the
    // database write failed (the element is then not in the list and the
    // caller still owns nothing: it is freed).
    int AddElement(std::unique_ptr<TqorElement> aElement, TqorElement** aStored = nullptr);
    int GetNewTimeId(const QDateTime& timeClient = QDateTime()) override;
    void CreateJournal(int JournalType, int MessageType, const QString& MessageShort, const QString& MessageLog);
    // First character of the row's address: the module's bus line.
    QString ModulLine() const;

    TqorElements Elements;
    TqorDatalogger* Datalogger = nullptr;  // not owned; set by the logger
    std::unique_ptr<TqorAvailableElements> AvailableElements;
    std::atomic<qint64> ReadingTime{0};    // kept by a logger reader (ms since the epoch)
};

// ---------------------------------------------------------------------------
class TqorObjectElement : public TqorBaseObject {
public:
    TqorObjectElement(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey,
                      TqorCreateRecordMode aCreateMode = crmDefault);
    ~TqorObjectElement() override;

    void ReinitializeAfterCreate();
    void LoadData();

    const TRect& Position() const { return FPosition; }
    // Stores the rectangle and writes it into the settings (not saved).
    void SetPosition(const TRect& r);
    TqorElement* Element() const { return FElement; }
    void SetElement(TqorElement* e) { FElement = e; }
    int UnitShow() const { return FUnitShow; }
    int UnitType() const { return FUnitType; }
    int DecimalPlace() const { return FDecimalPlace; }
    // The show_type setting; 0 when it is missing or out of range.
    int ShowType() const { return FShowType; }
    int ElementOrderNumber() const { return FieldInt(QStringLiteral("element_order_number")); }
    bool XActive() const;
    QString ElementName() const;
    // The just-read value of the element as text: 1 e-mail, 2 SMS; empty
    // for another format or an unbound object element.
    QString GetOnLineValueFmt(int aFmt) const;
    // Earliest time of the next voice announcement (ms since the epoch), 0 when none.
    std::atomic<qint64> NextAudioNotice{0};

private:
    void ReadSettings();

    TRect FPosition;
    TqorElement* FElement = nullptr;  // not owned
    int FUnitShow = 0;
    int FUnitType = 0;
    int FDecimalPlace = 1;
    int FShowType = 0;
};

class TqorObjectElements : public TqorOwnedList<TqorObjectElement> {
public:
    TqorElement* GetElementByPosition(int iPosition) const;
    TqorObjectElement* GetObjectElementById(int pId) const;
    TqorElement* GetElementById(int pId) const;
    int GetCountWithoutNoShow() const;
    TqorObjectElement* GetOeByRowWithoutNoShow(int aRowId) const;
};

// ---------------------------------------------------------------------------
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

struct TFontDef {
    QString FontName;
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    int FontSize = 0;
    // Colours in $00BBGGRR order; clNone means unset.
    static constexpr quint32 clNone = 0x1FFFFFFF;
    quint32 FontColor = clNone;
    quint32 BackGround = clNone;
    bool operator==(const TFontDef&) const = default;
};

// Colours of an element panel, $00BBGGRR.
struct TColorScheme {
    quint32 forecolor = 0x000000;
    quint32 backgroundcolor = 0xCFCFCF;
};

class TqorObject : public TqorBaseObject {
public:
    TqorObject(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey,
               TqorCreateRecordMode aCreateMode = crmDefault);
    ~TqorObject() override;

    void LoadData();
    int GetNewTimeId(const QDateTime& timeClient = QDateTime()) override;
    int GetQORState() const { return FieldInt(QStringLiteral("state")); }
    void SetQORState(int aQorState, int aStateFlag, int aInterval) override;
    int GetOnLineState() const;
    TColorScheme GetColorScheme(const TqorObjectElement* aOE, int cOEState) const;
    void ClearElementStartDelay();
    bool IsTransportBox() const;

    static QString FontToString(const TFontDef& aFontDef);
    static TFontDef StringToFont(const QString& aFontDef);
    static TRect StringToPostition(const QString& APosition);

    const TRect& Position() const { return FPosition; }
    // Writes the rectangle into the settings only.
    void WritePosition(const TRect& r);
    bool SetPosition(const TRect& aPos);
    int GrMoveTOXy(int x, int y, bool force);
    void GrSetWidth(int w);
    void GrSetHeight(int h);
    QString GetElementTypeForPosition() const;
    bool SetElementPositionByElementTypes(const QString& aXML);

    const TFontDef& Gui_Header() const { return FGui_Header; }
    void SetGui_Header(const TFontDef& f);
    const TFontDef& Gui_Element() const { return FGui_Element; }
    void SetGui_Element(const TFontDef& f);

    std::unique_ptr<TqorObjectElement> CreateObjectElement();
    // Stores a new object element and adds it to ObjectElements: 0, or -1
    // when the database write failed (the object element is then freed).
    int AddObjectElement(std::unique_ptr<TqorObjectElement> aObjectElement, TqorObjectElement** aStored = nullptr);
    int GetElementOrderNumber() const;
    int ObjectElementMoveUp(TqorObjectElement* aObjectElement);
    int ObjectElementMoveDown(TqorObjectElement* aObjectElement);
    int MoveObjectTo(TqorLocationBase* aLocation);
    void CreateJournal(int JournalType, int MessageType, const QString& MessageShort, const QString& MessageLog);
    QString GetUserObjectName() const;
    QString UserObjectName() const { return GetUserObjectName(); }

    // Recorded data, statistics and service readings (u_qor_object_data.cpp).
    // A period that is reversed or longer than 366 days raises EqorError
    // "Zadali jste neplatný datumový interval!"; a table outside the
    // recorded-data tables raises EqorError; database errors pass through.
    std::unique_ptr<TqorObjectData> GetObjectData(const QDateTime& aFromDate, const QDateTime& aToDate,
                                                  const QString& aTableName, int sqlVer,
                                                  bool pRequestLive = false);
    std::unique_ptr<TqorDataSet> GetObjectDataAVG(const QDateTime& aFromDate, const QDateTime& aToDate,
                                                  const QString& aTableName, int sqlVer = 4);
    std::unique_ptr<TqorDataSet> GetObjectServiceData(const QDateTime& aFromDate, const QDateTime& aToDate,
                                                      const QList<int>& IDVAr);
    QString GetGpsInfo();
    // Notification texts: 3 SMS, 4 HTML e-mail body.
    QString GetValuesFormat(int aFormat) const;
    QString GetEmailSubject(const QString& aState) const;
    // The next spoken announcement as a clip sequence, or empty.
    QString GetAudio();

    TqorLocationBase* Location() const { return FLocation; }
    void SetLocation(TqorLocationBase* l) { FLocation = l; }
    int OldState() const { return FOldState; }
    void SetOldState(int v) { FOldState = v; }
    int gui_object_mode() const { return Fgui_object_mode; }
    void Setgui_object_mode(int v) { Fgui_object_mode = v; }

    QString LastSqlStatement;
    QObject* GrObject = nullptr;  // the tile showing the object; not owned
    QDateTime LastReadTime;       // kept by the event queue
    // Kept by a logger reader thread.
    std::atomic<int> DLR_PrevHapState{0};
    std::atomic<qint64> LastDataloggerTime{0};  // ms since the epoch
    std::atomic<qint64> LastHapChangeTime{0};
    std::atomic<int> LastHapInfoCounter{0};
    std::atomic<int> EmailReason{0};
    std::atomic<qint64> LastZurnalEventTime{0};
    std::atomic<int> LastZurnalEventUser{0};
    std::atomic<int> LastZurnalEventIdx{0};
    void* TagO = nullptr;   // free references for printing; not owned
    void* TagOJ = nullptr;

    std::unique_ptr<TqorRecord> OnLine;
    TqorObjectElements ObjectElements;
    RKVK GVkvk;

private:
    void ReadSettings();
    int SaveOrderNumber(TqorObjectElement* oe, int number);

    TRect FPosition;
    TFontDef FGui_Header;
    TFontDef FGui_Element;
    TqorLocationBase* FLocation = nullptr;  // not owned
    int FOldState = 0;
    int Fgui_object_mode = -1;
};

class TqorObjects : public TqorOwnedList<TqorObject> {
public:
    TqorObject* GetObjectBySn(const QString& aObject_sn) const;
    TqorElement* GetElementById(int pId) const;
    TqorObject* GetObjectWithElementId(int pId) const;
};

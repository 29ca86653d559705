#pragma once
// An element (one measured quantity of a logger module) with its on-line rule.

#include "core/model/u_qor_base_object.h"
#include "core/model/u_qor_model_env.h"
#include "core/model/u_qor_owned_list.h"

#include <QDateTime>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

class TqorModule;
class TqorObject;

// One reading of an element as a logger reader thread hands it over.
struct RHwReading {
    double Value = 0;
    int State = 0;
};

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
    // The state shown until the next reading (the object editor's test
    // display puts a state on show and takes it back); nothing is stored.
    void SetOnLineStateShown(int state, int stateC)
    {
        FOnLineState = state;
        FOnLineStateC = stateC;
    }
    const QDateTime& OnLine_Time_datalogger() const { return FOnLine_Time_datalogger; }
    const QDateTime& OnLinePrev_Time_datalogger() const { return FOnLinePrev_Time_datalogger; }
    QDateTime OnLineIdleTime() const { return QDateTime::fromMSecsSinceEpoch(FOnLineIdleMs); }
    // Kept by a logger reader thread as well.
    double OnLinePrevValue() const { return FOnLinePrevValue.load(); }
    void SetOnLinePrevValue(double v) { FOnLinePrevValue.store(v); }
    int OnLinePrevState() const { return FOnLInePrevState.load(); }
    void SetOnLinePrevState(int v) { FOnLInePrevState.store(v); }

    // The last reading a logger reader thread handed over, and the one
    // before it. Value and state travel as one unit under the element's
    // lock: whoever reads sees a value with its own state, never a new
    // value with an old state. Safe from any thread.
    RHwReading HW() const;
    void SetHW(double value, int state);
    RHwReading HW_Prev() const;
    void SetHW_Prev(double value, int state);
    // Only the state changes; the value stays (a reset of the delays).
    void SetHW_State(int state);
    void SetHW_StatePrev(int state);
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
    mutable std::mutex FHWLock;  // guards FHW and FHW_Prev
    RHwReading FHW, FHW_Prev;
    int FDecimalPlace = 1;
    double Fvalue_multiplicator = 0.01;
    double FOnLineValue = 0;
    int FOnLineState = osNotLoaded;
    double FOnLineValueC = 0;
    int FOnLineStateC = osNotLoaded;
    QDateTime FOnLine_Time_datalogger;
    QDateTime FOnLinePrev_Time_datalogger;
    std::atomic<double> FOnLinePrevValue{0};
    std::atomic<int> FOnLInePrevState{0};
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

#pragma once
// An element placed on an object.

#include "core/model/u_qor_base_object.h"
#include "core/model/u_qor_owned_list.h"
#include "core/model/u_qor_rect.h"

#include <QString>

#include <atomic>

class TqorElement;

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

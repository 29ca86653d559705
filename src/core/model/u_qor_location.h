#pragma once
// A location of a customer with the objects assigned to it.

#include "core/model/u_qor_base_object.h"
#include "core/model/u_qor_location_base.h"
#include "core/model/u_qor_object.h"

class TqorLocation : public TqorBaseObject, public TqorLocationBase {
public:
    TqorLocation(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey);
    ~TqorLocation() override;

    int LocationId() const override { return Id(); }
    QString LocationName() const override { return FieldStr(QStringLiteral("name")); }

    void LoadData();
    // A new object of this location, not yet stored.
    std::unique_ptr<TqorObject> CreateObject();
    // Stores a new object with its LocationObject row in one transaction and
    // adds it: 0, or -1 when the write failed (then nothing is stored, the
    // object is in no list and is freed).
    int AddObject(std::unique_ptr<TqorObject> AObject, TqorObject** aStored = nullptr);
    int GetState() const;
    // $00BBGGRR colour of GetState for the location tab.
    quint32 GUIGetColorStatus() const;
    bool IsVisible() const;
    bool IsVelin() const;

private:
    bool InClientList(const char* setting) const;
};

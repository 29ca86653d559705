#pragma once
// Stored templates (XmlTemplate) and mass-print definitions (MassPrinting).

#include "core/model/u_qor_base_object.h"
#include "core/model/u_qor_owned_list.h"

class TqorXmlTemplate : public TqorBaseObject {
public:
    TqorXmlTemplate(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey);
    ~TqorXmlTemplate() override;
    void LoadData();
    // The settings record type of a template kind and key; 0 for none.
    static int RecordTypeOf(const QString& typ, const QString& key);
};

class TqorXmlTemplates : public TqorOwnedList<TqorXmlTemplate> {
public:
    // The first template of kind Typ whose column LookFieldName equals
    // aValue; null when none. A column the table lacks raises EqorRecordError.
    TqorXmlTemplate* GetTemplate(const QString& LookFieldName, const QString& Typ, const QString& aValue) const;
    // Takes a template the editor has just stored into the list.
    TqorXmlTemplate* AddTemplate(std::unique_ptr<TqorXmlTemplate> aTemplate);
};

class TqorMassPrinting : public TqorBaseObject {
public:
    TqorMassPrinting(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey);
    ~TqorMassPrinting() override;
    void LoadData();
    bool FStarted = false;
};

class TqorMassPrintings : public TqorOwnedList<TqorMassPrinting> {
public:
    explicit TqorMassPrintings(TqorCustomer* aCustomer = nullptr) : Customer(aCustomer) {}
    void LoadData();
    // Stores a new definition (row and settings in one transaction) and adds
    // it: 0, or -1 when the write failed (the definition is then freed).
    int AddPrinting(std::unique_ptr<TqorMassPrinting> aPrint, TqorMassPrinting** aStored = nullptr);
    TqorCustomer* Customer = nullptr;  // not owned
};

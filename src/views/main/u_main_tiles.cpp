/*
 * Connects the customer model to the tile view. An adapter answers the view's questions from a
 * TqorCustomer, NewCustomerView builds both and publishes the view as the global GrCustomer, and
 * the free and update functions work on that global. The view gets only a bare pointer to the
 * adapter, so what adapterOut holds must outlive it.
 */
#include "views/main/u_main_tiles.h"

#include "core/data/dm_main.h"
#include "core/model/u_qor_customer.h"
#include "core/rows/u_qor_xml.h"
#include "views/tiles/u_grcustomer.h"

namespace {

class TqorMainGrCustomer : public IqorGrCustomer {
public:
    explicit TqorMainGrCustomer(TqorCustomer* c) : FCustomer(c) {}
    int CustomerId() const override
    {
        // A zero field value falls back to the id in the customer's ci record.
        const int id = FCustomer->FieldInt(QStringLiteral("customer_id"));
        return id ? id : FCustomer->ci.customer_id;
    }
    int LocationCount() const override { return FCustomer->Locations.Count(); }
    TqorLocation* GetLocation(int i) const override { return FCustomer->Locations.GetItem(i); }
    QString ClientSetting(const QString& name) const override { return FCustomer->ClientSetting(name); }
    QString CustomerSetting(const QString& name) const override
    {
        TqorXMLField* f = FCustomer->XmlFields() ? FCustomer->XmlFields()->FieldByName(name) : nullptr;
        return f ? f->AsString() : QString();
    }
    TqorObject* GetObjectBySn(const QString& sn) const override { return FCustomer->GetObjectBySn(sn); }

private:
    TqorCustomer* FCustomer;  // not owned
};

}  // namespace

QWidget* NewCustomerView(TqorCustomer* customer, QWidget* parent, std::shared_ptr<void>& adapterOut)
{
    // The old view goes first, as overwriting adapterOut below may release the adapter it still
    // points to.
    FreeCustomerView();
    auto adapter = std::make_shared<TqorMainGrCustomer>(customer);
    auto* view = new TGrCustomer(nullptr, adapter.get(), parent);
    view->setObjectName(QStringLiteral("GrCustomer"));
    GrCustomer = view;
    adapterOut = adapter;
    // The lambda reads the global at call time, so it returns null after FreeCustomerView.
    if (MainDataModule)
        MainDataModule->CurrentLocationTab = []() -> IqorLocationTab* {
            return GrCustomer ? GrCustomer->CurrentLocationTab() : nullptr;
        };
    for (TGrLocation* l : view->FgrLocation())
        l->UpdateValue();
    return view;
}

void FreeCustomerView()
{
    delete GrCustomer;
    GrCustomer = nullptr;
}

void UpdateCustomerView()
{
    if (GrCustomer)
        GrCustomer->UpdateValue();
}

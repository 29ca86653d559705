/*
 * Answers the main data module's questions about the current customer by forwarding them to one
 * model customer, and turns setting texts and packed colour numbers into typed values. The adapter
 * keeps no copies: its getters read the model at the moment of the call, so the wrapped customer
 * has to outlive it. Server names and tables go through the customer's DbMain and come back empty
 * or null without one.
 */
#include "views/main/u_main_customer.h"

#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_model_db.h"
#include "core/rows/u_qor_xml.h"

#include <QColor>

int TqorMainCustomer::CustomerId() const
{
    // Zero counts as no id; the one in ci then stands in.
    const int id = FCustomer->FieldInt(QStringLiteral("customer_id"));
    return id ? id : FCustomer->ci.customer_id;
}
QString TqorMainCustomer::CustomerName() const { return FCustomer->FieldStr(QStringLiteral("Name")); }
QString TqorMainCustomer::DatabaseName() const { return FCustomer->ci.database_name; }
QString TqorMainCustomer::RemoteConnectionName() const
{
    return FCustomer->DbMain() ? FCustomer->DbMain()->ServerConnectionName(FCustomer->ci) : QString();
}
int TqorMainCustomer::ClientId() const { return FCustomer->Client ? FCustomer->Client->Id() : 0; }
int TqorMainCustomer::UserID() const { return FCustomer->UserIDValue(); }
void TqorMainCustomer::SetUserID(int userId) { FCustomer->SetUserID(userId); }
QString TqorMainCustomer::UserFullname() const { return FCustomer->UserFullname(); }
void TqorMainCustomer::SetUserFullname(const QString& fullName) { FCustomer->SetUserFullname(fullName); }
std::vector<TqorLocationBase*> TqorMainCustomer::LocationList() const
{
    // A fresh list of borrowed pointers; the customer keeps ownership, so don't hold it while
    // Locations may change.
    std::vector<TqorLocationBase*> out;
    for (const auto& l : FCustomer->Locations)
        out.push_back(l.get());
    return out;
}
std::vector<TqorDatalogger*> TqorMainCustomer::DataloggerList() const
{
    std::vector<TqorDatalogger*> out;
    for (const auto& d : FCustomer->Dataloggers)
        out.push_back(d.get());
    return out;
}
QString TqorMainCustomer::XmlSetting(const QString& name) const
{
    const TqorXmlRecord* x = FCustomer->XmlFields();
    const TqorXMLField* f = x ? x->FieldByName(name) : nullptr;
    return f ? f->AsString() : QString();
}

TqorDataSet* TqorMainCustomer::CachedTable(const QString& tableName) const
{
    return FCustomer->DbMain() ? FCustomer->DbMain()->GetEDS(FCustomer->ci, tableName) : nullptr;
}

bool SettingBool(const QString& text, bool def)
{
    const QString t = text.trimmed();
    // "-1" is true as well; other numbers, such as "2", give def.
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("-1") || t == QLatin1String("1"))
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
        return false;
    return def;
}

int SettingInt(const QString& text, int def)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : def;
}

// Red sits in the lowest byte: 0xC0DCC0 becomes red 192, green 220, blue 192.
QColor ColorFromBGR(quint32 bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

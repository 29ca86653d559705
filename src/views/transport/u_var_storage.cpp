/*
 * Keeps single text values in XmlTemplate, touching no row whose type_name is not QOR_VAR. Both
 * methods run one statement on the connection named at construction and turn an EqorError into
 * false; the read also reports it through the replaceable ShowPlain.
 */
#include "views/transport/u_var_storage.h"

#include "core/base/u_exception.h"
#include "views/transport/u_transport_db.h"

#include <QMessageBox>
#include <QSqlQuery>

TqorVarStorage::TqorVarStorage(TqorCustomer* customer) : TqorVarStorage(transport_db::ServerConnectionName(customer)) {}

TqorVarStorage::TqorVarStorage(const QString& connection) : FConnection(connection)
{
    ShowPlain = [](const QString& t) { QMessageBox::information(nullptr, QStringLiteral("Tavrin"), t); };
}

bool TqorVarStorage::GetVar(const QString& aName, QString& aValue)
{
    try {
        auto ds = transport_db::Open(FConnection,
                                     QStringLiteral("SELECT xml FROM XmlTemplate WHERE type_name = 'QOR_VAR' AND \"key\" = :name"),
                                     {{QStringLiteral("name"), aName}});
        // A missing row still counts as success, so the caller cannot tell it from a variable
        // stored as an empty text.
        aValue = ds->IsEmpty() ? QString() : (ds->First(), ds->FieldByName(QStringLiteral("xml")).AsString());
        return true;
    } catch (const EqorError& e) {
        ShowPlain(e.Message().left(100));
        return false;
    }
}

// ON CONFLICT relies on a unique constraint on "key". An insert or a replaced value counts as one
// row, hence the test for more than zero.
bool TqorVarStorage::SetVar(const QString& aName, const QString& aValue)
{
    try {
        // A key held by a template of another type is left alone (0 rows).
        return transport_db::Exec(FConnection,
                                  QStringLiteral("INSERT INTO XmlTemplate (\"key\", type_name, xml) VALUES (:name, 'QOR_VAR', "
                                                 ":value) ON CONFLICT (\"key\") DO UPDATE SET xml = excluded.xml WHERE "
                                                 "XmlTemplate.type_name = 'QOR_VAR'"),
                                  {{QStringLiteral("name"), aName}, {QStringLiteral("value"), aValue}}) > 0;
    } catch (const EqorError&) {
        return false;
    }
}

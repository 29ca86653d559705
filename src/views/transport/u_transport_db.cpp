/*
 * Database helpers for transport code: a customer gives a connection name, which the query helpers
 * take along with SQL and parameters, and two parsers reduce text to digits or an order number.
 */
#include "views/transport/u_transport_db.h"

#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_model_db.h"

#include <QSqlQuery>

namespace transport_db {

// 2020 still maps to kTripTableOld; 2021 is the first year in kTripTable.
QString TripTableOfYear(int year) { return QString::fromLatin1(year > 2020 ? kTripTable : kTripTableOld); }

QString ServerConnectionName(TqorCustomer* customer)
{
    if (!customer || !customer->DbMain())
        return QString();
    return customer->DbMain()->ServerConnectionName(customer->ci);
}

// With false, Qt does not open a closed connection here.
QSqlDatabase ServerDb(TqorCustomer* customer) { return QSqlDatabase::database(ServerConnectionName(customer), false); }

std::unique_ptr<TqorDataSet> Open(const QString& connection, const QString& sql, const TqorParams& params)
{
    auto ds = std::make_unique<TqorDataSet>();
    ds->SetConnectionName(connection);
    ds->SetSql(sql);
    ds->SetParams(params);
    ds->Open();
    return ds;
}

int Exec(const QString& connection, const QString& sql, const TqorParams& params)
{
    QSqlQuery q(QSqlDatabase::database(connection, false));
    TqorDataSet::ExecQuery(q, sql, params);
    // Qt reports -1 when the count cannot be determined.
    return q.numRowsAffected();
}

QString DigitsOf(const QString& text)
{
    QString d;
    // Keeps ASCII digits only: "12/3a" gives "123".
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            d += c;
    return d;
}

bool TripOrderOf(const QString& text, qint64& number)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    // -1 is refused although it parses, and number stays untouched on failure.
    if (!ok || n == -1)
        return false;
    number = n;
    return true;
}

}  // namespace transport_db

/*
 * Switches an object's watch flags between a workstation and the "velin" by rewriting one text
 * column, ObjectOnline.clients_watch, where a character position stands for a workstation. Run
 * drives the sequence: it turns the client id into a position and the location setting into ids,
 * has Apply update the rows in a single statement, reloads the in-memory online data and then
 * writes a journal entry. The database is changed first, and the model only follows it.
 */
#include "admin/u_velin_handover.h"

#include "core/base/u_exception.h"
#include "core/db/u_dataset.h"
#include "core/db/u_db_types.h"
#include "core/model/u_qor_client.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_model_db.h"
#include "core/model/u_qor_object.h"

#include <QSqlQuery>
#include <QStringList>

int TqorVelinHandover::Position(int client_id)
{
    // Ids outside 1 to 60 all map to the same position, so clients 0 and 75 switch one common
    // flag.
    return client_id >= 1 && client_id <= 60 ? client_id : SharedPosition;
}

QList<int> TqorVelinHandover::LocationIds(const QString& list)
{
    QList<int> ids;
    for (const QString& item : list.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = item.trimmed().toInt(&ok);
        // Blank, non-numeric and repeated items are dropped: "3, 5,x,3" gives 3 and 5.
        if (ok && !ids.contains(id))
            ids << id;
    }
    return ids;
}

QString TqorVelinHandover::Text(TVelinAction action)
{
    switch (action) {
    case vaHandOver:
        return QString::fromUtf8("Hlášení předáno na velín");
    case vaTakeBack:
        return QString::fromUtf8("Hlášení převzato z velína");
    case vaHandOverAll:
        break;
    }
    return QString::fromUtf8("Všechna hlášení předána na velín");
}

// Returns the driver's affected-row count, which includes objects in excluded locations because
// they are updated too.
int TqorVelinHandover::Apply(QSqlDatabase db, int customer_id, int position, const QList<int>& excludedLocations,
                             TVelinAction action)
{
    if (position < 1 || position > SharedPosition)
        throw EqorDatabaseError(QString::fromUtf8("Neplatná pozice pracoviště %1").arg(position));
    TqorParams params;
    int n = 0;
    // Every occurrence gets a name of its own: not every driver binds one
    // named value to several places.
    auto bind = [&](const QVariant& v) {
        // Binding by name also makes the order in which the operands of a concatenation call this
        // lambda irrelevant.
        const QString name = QStringLiteral("v%1").arg(n++);
        params.Add(name, v);
        return u':' + name;
    };
    const QString zeros(FlagLength, u'0');
    // The flag text filled up to its full length (trimmed first, as a
    // workstation that wrote it short may have left blanks).
    auto filled = [&] {
        // A NULL text fails the length test and falls to the ELSE branch, where coalesce turns it
        // into all zeros. Without the padding, a flag written past the end of a short text would
        // land at the wrong position.
        return QStringLiteral("(CASE WHEN length(clients_watch) = %1 THEN clients_watch ELSE "
                              "substr(trim(coalesce(clients_watch, '')) || %2, 1, %1) END)")
            .arg(FlagLength)
            .arg(bind(zeros));
    };
    QString changed;
    if (action == vaHandOverAll) {
        // Clears positions 1 to SharedPosition and keeps whatever follows them; the position
        // argument plays no part here beyond the range check.
        changed = bind(QString(SharedPosition, u'0')) + QStringLiteral(" || substr(") + filled() +
                  QStringLiteral(", %1)").arg(bind(SharedPosition + 1));
    } else {
        const QString flag = action == vaTakeBack ? QStringLiteral("1") : QStringLiteral("0");
        // SQL substr counts from 1. For position 3 this joins characters 1 to 2, the new flag and
        // everything from character 4, so the length stays the same.
        changed = QStringLiteral("substr(") + filled() + QStringLiteral(", 1, ") + bind(position - 1) +
                  QStringLiteral(") || ") + bind(flag) + QStringLiteral(" || substr(") + filled() +
                  QStringLiteral(", ") + bind(position + 1) + u')';
    }
    QString value = changed;
    if (!excludedLocations.isEmpty()) {
        QStringList ids;
        for (int id : excludedLocations)
            ids << bind(id);
        // An object in an excluded location keeps its flags, merely padded, even if it also
        // belongs to a location that is not excluded.
        value = QStringLiteral("CASE WHEN object_id IN (SELECT object_id FROM LocationObject WHERE customer_id = ") +
                bind(customer_id) + QStringLiteral(" AND location_id IN (") + ids.join(u',') +
                QStringLiteral(")) THEN ") + filled() + QStringLiteral(" ELSE ") + changed + QStringLiteral(" END");
    }
    const QString sql = QStringLiteral("UPDATE ObjectOnline SET clients_watch = ") + value +
                        QStringLiteral(" WHERE customer_id = ") + bind(customer_id) +
                        QStringLiteral(" AND object_id IN (SELECT object_id FROM LocationObject WHERE customer_id = ") +
                        bind(customer_id) + u')';
    QSqlQuery q(db);
    TqorDataSet::ExecQuery(q, sql, params);
    return q.numRowsAffected();
}

void TqorVelinHandover::ReloadOnline(TqorCustomer* customer)
{
    IqorModelDb* db = customer ? customer->DbMain() : nullptr;
    if (!db)
        return;
    TqorDataSet query;
    query.SetConnectionName(db->ServerConnectionName(customer->ci));
    query.SetSql(QStringLiteral("SELECT * FROM ObjectOnline WHERE customer_id = :customer_id"));
    query.Params().Add(QStringLiteral("customer_id"), customer->ci.customer_id);
    query.Open();
    // In memory the rows are found through the key index, not row by row.
    TqorDataSet rows;
    rows.AssignData(query.Data());
    for (const auto& l : customer->Locations)
        for (const auto& o : l->Objects())
            if (o->OnLine)
                o->OnLine->LoadData(&rows);
}

void TqorVelinHandover::Run(TqorCustomer* customer, TVelinAction action)
{
    if (!customer || !customer->DbMain())
        return;
    // The false argument stops Qt from opening the connection here, so it must already be open.
    const QSqlDatabase db = QSqlDatabase::database(customer->DbMain()->ServerConnectionName(customer->ci), false);
    // An exception from here leaves Run, so neither the reload nor the journal entry happens after
    // a failed update.
    Apply(db, customer->ci.customer_id, Position(customer->ci.client_id),
          LocationIds(customer->ClientSetting(QStringLiteral("loc_non_velin"))), action);
    try {
        ReloadOnline(customer);
    } catch (const EqorError&) {
        // The flags are stored; the model takes them at its next reload.
    }
    if (customer->Client)
        customer->Client->CreateJournal(11, 5, Text(action), Text(action));
}

// The laboratory's lists of the main data module.
#include "core/data/dm_main.h"

#include "core/db/u_dataset.h"

#include <QSqlQuery>

// Rebuilds three lists on the given connection: mdPripravek and mdEtalon from rows of Object,
// mdMetod from a table held in the code. Each ends on its first record.
void TMainDataModule::FillUpSystemLists(const QString& connectionName)
{
    // The false keeps Qt from opening the connection here, so the caller must pass the name of one
    // that is already open.
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    // Reads all rows into data before the target is closed, so the old list stays in place until
    // the query has been read.
    const auto load = [&db](TqorDataSet* target, const char* description) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        TqorDataSet::ExecQuery(q,
                               QStringLiteral("SELECT * FROM Object WHERE customer_id = :customer_id "
                                              "AND object_description = :object_description ORDER BY object_id"),
                               TqorParams{{QStringLiteral("customer_id"), 900},
                                          {QStringLiteral("object_description"), QString::fromUtf8(description)}});
        TqorTableData data;
        TqorDataSet::ReadQuery(q, data);
        target->Close();
        target->AssignData(data);
        target->First();
    };
    load(mdPripravek, "Přípravek");
    load(mdEtalon, "Etalon");

    mdMetod->Close();
    // Without this a second call would add the three definitions to those of the first.
    mdMetod->ClearFieldDefs();
    mdMetod->AddFieldDef(QStringLiteral("metod_type"), ftWideString, 30);
    mdMetod->AddFieldDef(QStringLiteral("metod_name"), ftWideString, 60);
    mdMetod->AddFieldDef(QStringLiteral("metod_range"), ftWideString, 30);
    mdMetod->CreateDataSet();
    // The longer name has 38 characters and fits the 60 of metod_name; check the width when adding
    // rows.
    const std::pair<const char*, const char*> rows[] = {
        {"KP T01", "Metodika kalibrace teplotních snímačů"},
        {"KP V01", "Metodika kalibrace vlhkostních snímačů"},
    };
    for (const auto& [type, name] : rows) {
        mdMetod->Append();
        mdMetod->FieldByName(QStringLiteral("metod_type")).SetAsString(QString::fromUtf8(type));
        mdMetod->FieldByName(QStringLiteral("metod_name")).SetAsString(QString::fromUtf8(name));
        mdMetod->FieldByName(QStringLiteral("metod_range")).SetAsString(QString());
        mdMetod->Post();
    }
    mdMetod->First();
}

/*
 * Reads whole tables into datasets kept by lower-case name and hands them to the model.
 */
#include "bench_model_db.h"

#include <QSqlDatabase>
#include <QSqlQuery>

TqorTableData TBenchModelDb::Read(const char* table) const
{
    QSqlQuery q(QSqlDatabase::database(FConn, false));
    q.setForwardOnly(true);
    TqorDataSet::ExecQuery(q, QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QString::fromLatin1(table)), {});
    TqorTableData data;
    TqorDataSet::ReadQuery(q, data);
    return data;
}

void TBenchModelDb::Assign(const char* table, const TqorTableData& data)
{
    auto& ds = FCache[QString::fromLatin1(table).toLower()];
    if (!ds)
        ds = std::make_unique<TqorDataSet>();
    // The dataset object stays and only its data is replaced, so pointers given out by GetEDS
    // remain valid.
    ds->AssignData(data);
}

void TBenchModelDb::Refresh()
{
    for (const char* t : FTables)
        Assign(t, Read(t));
}

TqorDataSet* TBenchModelDb::GetEDS(const RCustomerInfo&, const QString& n)
{
    // An unknown table gives null instead of an empty dataset.
    auto it = FCache.find(n.toLower());
    return it == FCache.end() ? nullptr : it->second.get();
}

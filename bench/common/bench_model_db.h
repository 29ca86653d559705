// The model's database over tables read once into datasets, as the level-2
// cache would hand them over; no remote tables.
#pragma once

#include "core/db/u_dataset.h"
#include "core/model/u_qor_model_db.h"

#include <map>
#include <memory>
#include <vector>

class TBenchModelDb : public IqorModelDb {
public:
    TBenchModelDb(QString conn, std::vector<const char*> tables) : FConn(std::move(conn)), FTables(std::move(tables)) {}
    // A fresh copy of a table (new rows, new texts), as the cache hands it over.
    TqorTableData Read(const char* table) const;
    void Assign(const char* table, const TqorTableData& data);
    // Reads every table of the list afresh.
    void Refresh();

    TqorDataSet* GetEDS(const RCustomerInfo&, const QString& n) override;
    TqorDataSet* GetRemoteTable(const RCustomerInfo&, const QString&) override { return nullptr; }
    QString ServerConnectionName(const RCustomerInfo&) override { return FConn; }

private:
    QString FConn;
    std::vector<const char*> FTables;
    std::map<QString, std::unique_ptr<TqorDataSet>> FCache;
};

#pragma once
// What the object model needs of the database layer: the level-2 cached
// tables it loads from, the server tables and connection it writes to, and
// the brackets around loads and writes. The database layer implements it;
// tests implement it over one connection with in-memory cache copies.

#include "core/base/u_interface.h"
#include "core/db/u_db_types.h"

#include <QString>

#include <memory>

class TqorDataSet;

class IqorModelDb {
public:
    virtual ~IqorModelDb() = default;
    // The level-2 cached table of the customer (name ignoring case); null
    // when the cache has none.
    virtual TqorDataSet* GetEDS(const RCustomerInfo& ci, const QString& sTableName) = 0;
    // The server table that writes of rows of that cached table go to.
    virtual TqorDataSet* GetRemoteTable(const RCustomerInfo& ci, const QString& sTableName) = 0;
    // The Qt connection name of the customer's server database, used on
    // this thread only; empty when the database is not connected.
    virtual QString ServerConnectionName(const RCustomerInfo& ci) = 0;

    // The workstation's liveness report: the stored procedure
    // qor_client_live on PostgreSQL, the same update on SQLite. Throws on
    // database errors.
    virtual void qor_client_live(const RCustomerInfo& ci);

    virtual void Lock_E() {}
    virtual void UnLock_E() {}
    virtual void Lock_RE() {}
    virtual void UnLock_RE() {}
};

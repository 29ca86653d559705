/*
 * Forwards each call of the model's database interface to a TdbMain that must outlive it. Without
 * one, lookups answer null or an empty name, the lock brackets do nothing, and the liveness report
 * throws.
 */
#pragma once
// The object model over the program's database layer.

#include "core/model/u_qor_model_db.h"

class TdbMain;

class TqorModelDbMain : public IqorModelDb {
public:
    explicit TqorModelDbMain(TdbMain* db) : FDb(db) {}

    TqorDataSet* GetEDS(const RCustomerInfo& ci, const QString& sTableName) override;
    TqorDataSet* GetRemoteTable(const RCustomerInfo& ci, const QString& sTableName) override;
    QString ServerConnectionName(const RCustomerInfo& ci) override;
    void qor_client_live(const RCustomerInfo& ci) override;
    void Lock_E() override;
    void UnLock_E() override;
    void Lock_RE() override;
    void UnLock_RE() override;

    TdbMain* DbMain() const { return FDb; }

private:
    TdbMain* FDb;  // not owned
};

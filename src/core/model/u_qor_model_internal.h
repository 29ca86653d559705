#pragma once
// Helpers shared by the model's sources; not part of the model's interface.

#include "core/base/u_interface.h"
#include "core/db/u_db_transaction.h"
#include "core/db/u_db_types.h"
#include "core/model/u_qor_model_db.h"

#include <QHash>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <unordered_map>
#include <vector>

#include "core/db/u_dataset.h"

namespace qor_model {

QSqlDatabase ServerDb(IqorModelDb* db, const RCustomerInfo& ci);
int ExecServer(IqorModelDb* db, const RCustomerInfo& ci, const QString& sql, const TqorParams& params);
QVariant ServerScalar(IqorModelDb* db, const RCustomerInfo& ci, const QString& sql, const TqorParams& params);
// Inserts one row of table whose columns are named as the parameters; the
// id column takes `given` when above 0, else the value the server gives it.
// Returns the row's id; throws failure when the server returns none.
int InsertReturningId(QSqlQuery& q, const QString& table, const QString& idColumn, int given, TqorParams params,
                      const QString& failure);
// The largest idColumn of the customer's rows + 1, read on the insert's own
// transaction: the unique key behind the column refuses a row another
// workstation inserted with the same number meanwhile.
int NextIdInTransaction(QSqlQuery& q, const QString& table, const QString& idColumn, int customer_id);

// One transaction on the customer's server database; rolled back unless
// committed, a failed commit throws (TqorTransaction).
class TqorServerTransaction : public TqorTransaction {
public:
    TqorServerTransaction(IqorModelDb* db, const RCustomerInfo& ci);
};

class TqorLockE {
public:
    explicit TqorLockE(IqorModelDb* db) : FDb(db) { if (FDb) FDb->Lock_E(); }
    ~TqorLockE() { if (FDb) FDb->UnLock_E(); }
    TqorLockE(const TqorLockE&) = delete;
    TqorLockE& operator=(const TqorLockE&) = delete;

private:
    IqorModelDb* FDb;
};

class TqorLockRE {
public:
    explicit TqorLockRE(IqorModelDb* db) : FDb(db) { if (FDb) FDb->Lock_RE(); }
    ~TqorLockRE() { if (FDb) FDb->UnLock_RE(); }
    TqorLockRE(const TqorLockRE&) = delete;
    TqorLockRE& operator=(const TqorLockRE&) = delete;

private:
    IqorModelDb* FDb;
};

// Rows of a cached table grouped by (customer_id, parent column), rebuilt
// when the table's data changes: the children of one parent without a
// query per parent.
class TqorChildIndex {
public:
    const std::vector<int>& Rows(TqorDataSet* ds, const QString& parentField, int customer_id, int parent_id);

private:
    struct Entry {
        bool Valid = false;
        // Cleared when the dataset is destroyed, so a new dataset at the
        // same address never sees the old groups.
        QPointer<TqorDataSet> Owner;
        quint64 Version = 0;
        std::unordered_map<qint64, std::vector<int>> Groups;
    };
    QHash<TqorDataSet*, QHash<QString, Entry>> FEntries;
};
TqorChildIndex& ChildIndex();

}  // namespace qor_model

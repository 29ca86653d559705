#pragma once
// The two cache levels.
//
// Level 1 belongs to the cache thread: per cached table its rows in memory
// and the same rows in the SQLite file "RE/cache.sqlite". The thread replaces
// a table only while it holds the RE lock, and bumps the table's version.
// Level 2 belongs to the main thread: a TjsnxCachedDataSet per table (rows in
// memory, shared with level 1 without copying) and the same rows in an SQLite
// database in memory, which the SQL on the cache (OpenESql, GetEQuery) reads.
// LoadData takes every table whose level-1 version changed, under the RE
// lock: the dataset and a snapshot share the level-1 rows (no copy). The SQL
// copy of a table is brought up to its snapshot only when SQL is about to
// run on it, and then only the rows that differ from what it holds are
// written; whoever reads level 2 therefore always sees the picture of the
// last LoadData, whether through a dataset or through SQL.

#include "core/db/u_dataset.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

struct TRCachedDataSetParameters {
    const char* TableName;
    const char* Source;  // "T" a table, "Q" a query
    const char* params;  // the query text for "Q"
    bool exp_config;
    const char* key_fields;
    const char* key_fields31;
};

// The fixed list of cached tables, in the order they are refreshed.
extern const std::array<TRCachedDataSetParameters, 22> CachedDataSetParameters;
// The row for a table name as the server lists it (ignoring case); null when none.
const TRCachedDataSetParameters* FindCachedDataSetParameters(const QString& tableName);

// One level-1 table. The identity fields are set when the table is built and
// then only read; Active, Version and Data change under the RE lock only.
struct TqorLevel1Table {
    QString DatabaseIdentification;
    QString TableName;          // the list's spelling, e.g. "Object"
    QString OriginalTableName;  // the server's name, e.g. "object"
    QString CacheName;          // identification + "_" + TableName
    QString Source;
    QString Params;
    QStringList OrderBy;        // primary key of the server table
    bool ReOpenSource = false;

    bool Active = false;
    quint64 Version = 0;
    TqorTableData Data;
};

// A level-2 cached table: a dataset over the level-1 rows, and the server
// table that writes of the model go to.
class TjsnxCachedDataSet : public TqorDataSet {
    Q_OBJECT
public:
    explicit TjsnxCachedDataSet(QObject* parent = nullptr) : TqorDataSet(parent) {}

    // The server table (opened lazily on first use); owned.
    TqorDataSet* RemoteDataSet() const { return FRemote.get(); }
    void SetRemoteDataSet(std::unique_ptr<TqorDataSet> remote) { FRemote = std::move(remote); }
    bool ReOpenSource = false;
    QDateTime UpdateTime;  // not used
    const QString& OriginalTableName() const { return FOriginalTableName; }
    void SetOriginalTableName(const QString& n) { FOriginalTableName = n; }
    const QString& CacheName() const { return FCacheName; }
    void SetCacheName(const QString& n) { FCacheName = n; }

private:
    std::unique_ptr<TqorDataSet> FRemote;
    QString FOriginalTableName;
    QString FCacheName;
};

class TClinetCachedDataSet {
public:
    QString FDatabaseName;  // identification
    QString FTableName;     // the table's name on the server
    std::unique_ptr<TjsnxCachedDataSet> nxCDSRE;
    TqorLevel1Table* Level1 = nullptr;  // the source table; not owned
    quint64 CopiedVersion = 0;
    // The level-1 rows taken by the last LoadData (shared, not copied), and
    // the rows the SQL copy holds; they differ until the SQL copy is synced.
    TqorTableData Snapshot;
    TqorTableData SqlRows;
    bool SqlStale = false;
};

using TClinetCachedDataSets = std::vector<std::unique_ptr<TClinetCachedDataSet>>;

// SQLite helpers of both levels.
namespace TqorCacheStore {
// CREATE TABLE text for the columns (SQLite types).
QString CreateTableSql(const QString& table, const QList<TqorFieldDef>& fields);
// Writes the rows into a new table of that name in one transaction
// (dropping an old one of the same name first). Throws EqorDatabaseError.
void WriteTable(QSqlDatabase db, const QString& table, const TqorTableData& data);
// Appends the rows to an existing table (schema-qualified name allowed, e.g.
// "main.x"); the caller holds the transaction. Throws EqorDatabaseError.
void InsertRows(QSqlDatabase db, const QString& qualifiedTable, const TqorTableData& data);
// Makes the table, which holds the rows `held` in insertion order (row i has
// rowid i + 1), hold `wanted` instead: writes only the rows that differ and
// deletes the surplus. Same columns required; the caller holds the
// transaction. Returns the rows written. Throws EqorDatabaseError.
int SyncRows(QSqlDatabase db, const QString& qualifiedTable, const TqorTableData& held, const TqorTableData& wanted);
// Reads a whole table of the cache. Throws EqorDatabaseError.
TqorTableData ReadTable(QSqlDatabase db, const QString& table);
}  // namespace TqorCacheStore

/*
 * Keeps the SQLite copies of cached tables and the fixed list that says which tables are cached. A
 * whole table can be written anew and read back, while an existing copy is brought up to date by
 * writing only the rows that differ. Writes go through the SQLite C API on the handle behind the
 * Qt connection, with one prepared statement stepped per row; reading uses an ordinary Qt query.
 * Appending and syncing open no transaction of their own, so the caller must hold one, whereas
 * writing a whole table opens and commits its own.
 */
#include "core/db/u_db_cache.h"
#include "core/db/u_sqlite_direct.h"

#include "core/db/u_db_transaction.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// The size 22 is repeated in the header's declaration, so adding a row means changing both. With
// too few rows the array would end in a zeroed entry whose strings are null.
const std::array<TRCachedDataSetParameters, 22> CachedDataSetParameters = {{
    {"TableState", "T", "", false, "", ""},
    {"xAlarmLink", "T", "", false, "", ""},
    {"Client", "T", "", true, "customer_id;client_id", ""},
    {"Customer", "T", "", true, "customer_id", ""},
    {"Datalogger", "T", "", true, "customer_id;datalogger_id", "customer_id;datalogger_sn"},
    {"DataOnline", "T", "", true, "customer_id;element_id", ""},
    {"ObjectOnline", "T", "", true, "customer_id;object_id", ""},
    {"Element", "T", "", true, "customer_id;element_id", "customer_id;element_sn"},
    {"HardwareArea", "T", "", true, "customer_id;hardware_area_id", ""},
    {"Location", "T", "", true, "customer_id;location_id", ""},
    {"LocationObject", "T", "", true, "customer_id;object_id", "customer_id;object_sn"},
    {"Modul", "T", "", true, "customer_id;modul_id", "customer_id;modul_sn"},
    {"MassPrinting", "T", "", true, "customer_id;report_id", ""},
    {"Object", "T", "", true, "customer_id;object_id", "customer_id;object_sn"},
    {"ObjectElement", "T", "", true, "customer_id;objectelement_id", "customer_id"},
    {"xShowTypes", "T", "", false, "", ""},
    {"User", "T", "", true, "customer_id;user_id", ""},
    {"nUsers", "T", "", true, "customer_id;user_id", ""},
    {"XVoiceData", "T", "", false, "", ""},
    {"XmlTemplate", "T", "", false, "", ""},
    {"nSHOWTYPES", "T", "", false, "", ""},
    {"QOR_State", "T", "", true, "customer_id;row_type;id", ""},
}};

// Compares whole names, so "object" finds "Object" but not "ObjectOnline". The result points into
// the static list: the caller doesn't own it, and it stays valid while the program runs.
const TRCachedDataSetParameters* FindCachedDataSetParameters(const QString& tableName)
{
    // Table names are compared ignoring case: PostgreSQL lists them in lower case.
    for (const auto& p : CachedDataSetParameters)
        if (tableName.compare(QLatin1String(p.TableName), Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

namespace {

void Exec(sqlite3* h, const QString& sql)
{
    char* err = nullptr;
    // SQLite allocates the message, so it is copied into a QString before being freed; it can be
    // null even on failure.
    if (sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString m = QString::fromUtf8(err ? err : "SQLite error");
        sqlite3_free(err);
        throw EqorDatabaseError(m);
    }
}

}  // namespace

QString TqorCacheStore::CreateTableSql(const QString& table, const QList<TqorFieldDef>& fields)
{
    QString cols;
    for (const TqorFieldDef& f : fields)
        cols += (cols.isEmpty() ? QString() : QStringLiteral(", ")) + TqorSqlDialect::QuoteIdentifier(f.Name) + u' '
                + TqorSqlDialect::ColumnTypeName(TqorSqlEngine::seSQLite, f);
    // Passing both texts to one arg() call fills them in a single pass, so a "%2" inside a table
    // name isn't taken for a placeholder.
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(TqorSqlDialect::QuoteIdentifier(table), cols);
}

namespace {

void InsertRowsWith(sqlite3* h, const QString& qualifiedTable, const TqorTableData& data)
{
    QString marks;
    for (int i = 0; i < data.Fields.size(); ++i)
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    // No columns are named, so values go in by position: the table's columns must have the order
    // and number of data.Fields.
    const QByteArray sql = QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(qualifiedTable, marks).toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        throw EqorDatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
    for (const TqorRow& row : data.Rows) {
        for (int c = 0; c < row.size(); ++c)
            SqliteBind(st, c + 1, row.at(c));
        if (sqlite3_step(st) != SQLITE_DONE) {
            const QString e = QString::fromUtf8(sqlite3_errmsg(h));
            sqlite3_finalize(st);
            throw EqorDatabaseError(e);
        }
        // Resetting keeps the old bindings, so each row needs a value for every column; a shorter
        // row would repeat values of the row before.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

}  // namespace

// qualifiedTable enters the SQL as it stands, so the caller must quote the name where it needs
// quoting.
void TqorCacheStore::InsertRows(QSqlDatabase db, const QString& qualifiedTable, const TqorTableData& data)
{
    sqlite3* h = SqliteHandle(db);
    if (!h)
        throw EqorDatabaseError(QStringLiteral("Mezipaměť není databáze SQLite"));
    InsertRowsWith(h, qualifiedTable, data);
}

int TqorCacheStore::SyncRows(QSqlDatabase db, const QString& qualifiedTable, const TqorTableData& held,
                             const TqorTableData& wanted)
{
    sqlite3* h = SqliteHandle(db);
    if (!h)
        throw EqorDatabaseError(QStringLiteral("Mezipaměť není databáze SQLite"));
    const qsizetype nHeld = held.Rows.size();
    const qsizetype nWanted = wanted.Rows.size();
    std::vector<qsizetype> changed;
    // Rows are compared by position, not by key. One row inserted at the front shifts all the
    // later ones, and they then count as changed.
    for (qsizetype i = 0; i < nWanted; ++i)
        if (i >= nHeld || held.Rows.at(i) != wanted.Rows.at(i))
            changed.push_back(i);
    // Replacing a row costs a delete and an insert in the table and each of
    // its indexes: when most rows changed, emptying the table and writing
    // every row is the cheaper way.
    const bool rewrite = static_cast<qsizetype>(changed.size()) * 2 > nWanted;
    // With 10 wanted rows, 5 changed ones are replaced singly and 6 cause a rewrite. The table
    // must be emptied first, because the plain INSERT would fail on a rowid still in use.
    if (rewrite && nHeld > 0)
        Exec(h, QStringLiteral("DELETE FROM %1").arg(qualifiedTable));
    if (!changed.empty()) {
        // Writing the rowid explicitly lets OR REPLACE hit the old row at that position and keeps
        // row i at rowid i + 1 for the next sync.
        QString cols = QStringLiteral("rowid");
        QString marks = QStringLiteral("?");
        for (const TqorFieldDef& f : wanted.Fields) {
            cols += u',' + TqorSqlDialect::QuoteIdentifier(f.Name);
            marks += QStringLiteral(",?");
        }
        const QByteArray sql = QStringLiteral("INSERT %1 INTO %2 (%3) VALUES (%4)")
                                   .arg(rewrite ? QString() : QStringLiteral("OR REPLACE"), qualifiedTable, cols, marks)
                                   .toUtf8();
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            throw EqorDatabaseError(QString::fromUtf8(sqlite3_errmsg(h)));
        auto write = [&](qsizetype i) {
            const TqorRow& row = wanted.Rows.at(i);
            sqlite3_bind_int64(st, 1, i + 1);
            // Parameter 1 is the rowid, so column 0 is bound to parameter 2.
            for (int c = 0; c < row.size(); ++c)
                SqliteBind(st, c + 2, row.at(c));
            if (sqlite3_step(st) != SQLITE_DONE) {
                // The message is copied first, since finalizing the statement may change it.
                const QString e = QString::fromUtf8(sqlite3_errmsg(h));
                sqlite3_finalize(st);
                throw EqorDatabaseError(e);
            }
            sqlite3_reset(st);
        };
        if (rewrite)
            for (qsizetype i = 0; i < nWanted; ++i)
                write(i);
        else
            for (qsizetype i : changed)
                write(i);
        sqlite3_finalize(st);
    }
    // Going from 5 rows to 4 deletes rowid 5; with no wanted rows every row goes. A rewrite has
    // already emptied the table.
    if (!rewrite && nHeld > nWanted)
        Exec(h, QStringLiteral("DELETE FROM %1 WHERE rowid > %2").arg(qualifiedTable).arg(nWanted));
    // Surplus rows count too: 5 held, 4 wanted and 1 changed gives 1 + 1 = 2.
    return static_cast<int>((rewrite ? nWanted : static_cast<qsizetype>(changed.size())) + std::max<qsizetype>(0, nHeld - nWanted));
}

void TqorCacheStore::WriteTable(QSqlDatabase db, const QString& table, const TqorTableData& data)
{
    sqlite3* h = SqliteHandle(db);
    if (!h)
        throw EqorDatabaseError(QStringLiteral("Mezipaměť není databáze SQLite"));
    const QString quoted = TqorSqlDialect::QuoteIdentifier(table);
    // Drop, create and insert share one transaction, and a failure in any of them throws before
    // Commit is reached.
    TqorTransaction tr(db);
    Exec(h, QStringLiteral("DROP TABLE IF EXISTS %1").arg(quoted));
    Exec(h, CreateTableSql(table, data.Fields));
    InsertRowsWith(h, quoted, data);
    tr.Commit();
}

TqorTableData TqorCacheStore::ReadTable(QSqlDatabase db, const QString& table)
{
    QSqlQuery q(db);
    // Must be set before the query is executed; it spares the driver from caching rows that are
    // read just once.
    q.setForwardOnly(true);
    TqorDataSet::ExecQuery(q, QStringLiteral("SELECT * FROM %1").arg(TqorSqlDialect::QuoteIdentifier(table)), {});
    TqorTableData data;
    TqorDataSet::ReadQuery(q, data);
    return data;
}

/*
 * Reaches the libpq handle under an open Qt connection and converts binary PostgreSQL timestamps
 * to Unix milliseconds.
 */
#include "core/db/u_pg_direct.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <QtEndian>

PGconn* PgHandle(const QSqlDriver* driver)
{
    if (!driver || !driver->isOpen())
        return nullptr;
    const QVariant h = driver->handle();
    // Qt 6 names the type after the struct behind libpq's typedef.
    if (h.isValid() && (qstrcmp(h.typeName(), "pg_conn*") == 0 || qstrcmp(h.typeName(), "PGconn*") == 0))
        return *static_cast<PGconn* const*>(h.constData());
    return nullptr;
}

PGconn* PgHandle(const QSqlDatabase& db) { return PgHandle(db.driver()); }

qint64 PgTimestampMs(const char* value)
{
    constexpr qint64 kPgEpochMs = 946684800000LL;  // 2000-01-01 since 1970-01-01
    const qint64 us = qFromBigEndian<qint64>(value);
    // Division truncates toward zero, so times before 2000 are shifted first to round down: -1 us
    // gives -1000 / 1000 = -1 ms, and -1001 us gives -2 ms.
    return (us >= 0 ? us / 1000 : (us - 999) / 1000) + kPgEpochMs;
}

/*
 * Reaches the SQLite handle under a Qt connection and binds Qt values to statements prepared on it
 * with the C API. A caller gets the handle from SqliteHandle, copes with a null one, and binds its
 * parameters with SqliteBind before stepping. Nothing is kept between calls. String and byte array
 * values are bound in place, while texts formatted here are copied by SQLite.
 */
#include "core/db/u_sqlite_direct.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QTime>

#include <cstdio>

sqlite3* SqliteHandle(const QSqlDatabase& db)
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    // The variant holds the pointer itself, so data() is the address of a sqlite3*. The type name
    // is checked first because another driver's handle would be misread by the cast.
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(h.data());
    return nullptr;
}

void SqliteBind(sqlite3_stmt* st, int i, const QVariant& v)
{
    // Comes before the switch, as a typed null, say an int variant without a value, would
    // otherwise be bound as 0.
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, i);
        return;
    }
    char buf[40];
    switch (v.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int(st, i, v.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
        sqlite3_bind_int(st, i, *static_cast<const int*>(v.constData()));
        break;
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        sqlite3_bind_int64(st, i, v.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(st, i, *static_cast<const double*>(v.constData()));
        break;
    case QMetaType::Float:
        sqlite3_bind_double(st, i, v.toDouble());
        break;
    // 5 March 2024, 7:08:09.010 becomes "2024-03-05T07:08:09.010", 23 characters. SQLITE_TRANSIENT
    // makes SQLite copy it, since buf is gone on return.
    case QMetaType::QDateTime: {
        const QDateTime& dt = *static_cast<const QDateTime*>(v.constData());
        const QDate d = dt.date();
        const QTime t = dt.time();
        const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year(), d.month(), d.day(),
                                    t.hour(), t.minute(), t.second(), t.msec());
        sqlite3_bind_text(st, i, buf, n, SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
        sqlite3_bind_text(st, i, buf, n, SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        const int n = std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", t.hour(), t.minute(), t.second(), t.msec());
        sqlite3_bind_text(st, i, buf, n, SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray& b = *static_cast<const QByteArray*>(v.constData());
        sqlite3_bind_blob(st, i, b.constData(), static_cast<int>(b.size()), SQLITE_STATIC);
        break;
    }
    case QMetaType::QString: {
        const QString& s = *static_cast<const QString*>(v.constData());
        // The length is in bytes, two per UTF-16 unit: "abc" gives 6.
        sqlite3_bind_text16(st, i, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_STATIC);
        break;
    }
    // Other types, such as an unsigned 64-bit number, go in as text. The string is local, so
    // SQLite has to copy it.
    default: {
        const QString s = v.toString();
        sqlite3_bind_text16(st, i, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
        break;
    }
    }
}


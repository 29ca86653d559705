#pragma once
// libpq under a Qt PostgreSQL connection, for what Qt's driver does not
// offer (binary results, cancel requests, the session's socket).
#include <libpq-fe.h>

#include <QtGlobal>

#include <memory>

class QSqlDatabase;
class QSqlDriver;
class QString;
class TqorParams;

using PgResult = std::unique_ptr<PGresult, void (*)(PGresult*)>;

// The C handle of an open Qt PostgreSQL connection; null for other engines
// and for a closed connection.
PGconn* PgHandle(const QSqlDriver* driver);
PGconn* PgHandle(const QSqlDatabase& db);

// A statement with Qt's placeholders (":name", "?") and the datasets'
// parameters, run as the datasets run theirs: bound by value, under the
// session's statement deadline, a session the program has given up not sent
// to, a lost one reported as lost (EqorConnectionLost), any other failure
// as EqorDatabaseError. binary asks for the result in binary form.
PgResult PgExecParams(const QSqlDatabase& db, PGconn* c, const QString& sql, const TqorParams& params, bool binary);

// Milliseconds since 1970 of a binary "timestamp" value (microseconds since
// 2000, big-endian), the wall-clock time as stored.
qint64 PgTimestampMs(const char* value);

#pragma once
// libpq under a Qt PostgreSQL connection, for what Qt's driver does not
// offer (binary results, cancel requests, the session's socket).
#include <libpq-fe.h>

class QSqlDatabase;
class QSqlDriver;

// The C handle of an open Qt PostgreSQL connection; null for other engines
// and for a closed connection.
PGconn* PgHandle(const QSqlDriver* driver);
PGconn* PgHandle(const QSqlDatabase& db);

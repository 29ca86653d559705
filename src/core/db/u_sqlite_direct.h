#pragma once
// The SQLite C API under a Qt connection, for the paths where Qt's driver
// costs more than the work (the cache's bulk copies, large selects).
#include <QString>
#include <QVariant>

#include <sqlite3.h>

class QSqlDatabase;

// The C handle of an open Qt SQLite connection; null for other engines.
sqlite3* SqliteHandle(const QSqlDatabase& db);

// Binds a value as Qt's SQLite driver would. Texts and bytes are bound
// without copying: the value must outlive the statement's steps. Times go
// in as the text the cache and Qt's driver both write
// ("yyyy-MM-ddTHH:mm:ss.zzz").
void SqliteBind(sqlite3_stmt* st, int i, const QVariant& v);

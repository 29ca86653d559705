#pragma once
// One transaction on a database connection, written the same way wherever
// several statements must land together:
//
//     TqorTransaction tr(db);   // begins; throws EqorDatabaseError when it cannot
//     ... statements ...
//     tr.Commit();              // throws EqorDatabaseError when the commit failed
//
// Leaving the scope without a successful Commit rolls the work back (an
// exception on the way, an early return, a failed commit). Code after
// Commit() therefore runs only when the data is really stored: set new ids,
// mark copies synced and report success there, never before.

#include "core/db/u_db_types.h"

#include <QSqlDatabase>
#include <QString>

class TqorTransaction {
public:
    // what names the work in the error texts ("Uložení uživatele"); may be empty.
    explicit TqorTransaction(QSqlDatabase db, QString what = QString());
    ~TqorTransaction();
    TqorTransaction(const TqorTransaction&) = delete;
    TqorTransaction& operator=(const TqorTransaction&) = delete;

    // Commits; on failure rolls back what is still open and throws
    // EqorDatabaseError with the engine's text. Calling it twice throws.
    void Commit();
    // Rolls back now (also done by the destructor); harmless when closed.
    void Rollback();
    bool Open() const { return FOpen; }
    QSqlDatabase& Db() { return FDb; }

private:
    QString Failure(const QString& step, const QString& detail) const;

    QSqlDatabase FDb;
    QString FWhat;
    bool FOpen = false;
};

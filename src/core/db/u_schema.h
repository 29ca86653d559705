#pragma once
// The customer database schema: one SQL source (resources/schema) turned
// into PostgreSQL or SQLite text, created in one transaction, with a version row.

#include "core/db/u_db_types.h"
#include "core/db/u_sql_dialect.h"

#include <QSqlDatabase>
#include <QStringList>

class TqorSchema {
public:
    // The version this program writes and understands.
    // 2: journal object_sn, GPS time of on-line rows, save_datalogger a time.
    // 3: recorded-data tables keyed by a plain index, not a unique key.
    // 7: element index_id a text (logger, module and element address).
    // 8: trip orders of box customers (PELX_PRIKAZ_JIZDY_BACKUP), box messages by
    //    bar code; documents with text types, states and authors, their items
    //    keyed by item_guid.
    // 9: older trip orders, drivers, the protocol archive with its values;
    //    box messages with addressee, text, reply and state.
    // 11: customer address and department columns, the address block copied
    //    to a location, the workstation's MAC address.
    static constexpr int kVersion = 12;
    // Yearly data tables exist for these years only (the whitelist of names
    // that may be formed from a year).
    static constexpr int kFirstYear = 2000;
    static constexpr int kLastYear = 2099;

    // The statements of the schema for an engine (tables, indexes, functions).
    static QStringList Statements(TqorSqlEngine engine);
    // The statements of the yearly table of a year.
    static QStringList YearTableStatements(TqorSqlEngine engine, int year);
    // "ObjectDataUser_2024"; empty for a year outside the whitelist.
    static QString YearTableName(int year);

    // Creates the whole schema and its version row in one transaction; on
    // failure nothing stays behind. Throws EqorDatabaseError.
    static void Create(QSqlDatabase db);
    // The version row's value; 0 when the database has no schema at all.
    static int InstalledVersion(QSqlDatabase db);
    // Whether the database holds no table at all (a fresh file or database).
    static bool IsEmpty(QSqlDatabase db);
    // Brings a database of an older version up to kVersion in one
    // transaction (nothing changes when a step fails). Returns the version
    // found before; a database without schema or of kVersion is left alone.
    // Throws EqorDatabaseError.
    static int Upgrade(QSqlDatabase db);
    // Creates the yearly table of a year when it is missing. Throws.
    static void EnsureYearTable(QSqlDatabase db, int year);

    // Runs a statement without parameters; throws with the driver's message.
    static void Exec(QSqlDatabase db, const QString& sql);
};

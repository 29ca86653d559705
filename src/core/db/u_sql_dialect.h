#pragma once
// The few places where PostgreSQL and SQLite differ, in one helper, so the
// rest of the program writes one SQL text for both engines.

#include "core/db/u_db_types.h"

#include <QSqlDatabase>
#include <QStringList>

enum class TqorSqlEngine { seSQLite, sePostgreSQL };

struct TqorFieldDef;

class TqorSqlDialect {
public:
    static TqorSqlEngine EngineOf(const QSqlDatabase& db);

    // True for names made only of letters, digits and '_' that do not start
    // with a digit: the only names the layer ever puts into SQL text.
    static bool IsPlainIdentifier(const QString& name);
    // True when the name is a reserved word of either engine.
    static bool IsReservedWord(const QString& name);
    // The name as it goes into SQL text: unquoted, or quoted in lower case
    // when it is a reserved word. Refuses (throws) names that are not plain.
    static QString QuoteIdentifier(const QString& name);

    // Table names of the database in catalogue order (PostgreSQL: as the
    // catalogue stores them, i.e. lower case).
    static QStringList TableNames(const QSqlDatabase& db);
    // Catalogue probe, ignoring case.
    static bool TableExists(const QSqlDatabase& db, const QString& table);
    // The name the catalogue stores for a table given in any case; empty when none.
    static QString CatalogueTableName(const QSqlDatabase& db, const QString& table);
    // Primary key columns in key order; empty when the table has none.
    static QStringList PrimaryKeyColumns(const QSqlDatabase& db, const QString& table);
    // Column lists of the table's indexes (primary key excluded); each entry
    // is the columns in index order, and whether the index is unique.
    struct IndexDef {
        QStringList Columns;
        bool Unique = false;
    };
    static QList<IndexDef> Indexes(const QSqlDatabase& db, const QString& table);

    // Type name for CREATE TABLE in the engine for a field definition.
    static QString ColumnTypeName(TqorSqlEngine engine, const TqorFieldDef& def);
    // Field type of a column declared with this SQL type name (either engine).
    static TFieldType FieldTypeOfDeclaredType(const QString& declType, int* size = nullptr);

    // The calendar day of a time column (a date in PostgreSQL, an ISO date
    // text in SQLite); the column name must be a plain (qualified) name.
    static QString DayExpression(TqorSqlEngine engine, const QString& column);
    // Current local time expression in SQL.
    static QString NowExpression(TqorSqlEngine engine);
};

/*
 * Hides the differences between PostgreSQL and SQLite behind one set of calls: checking and
 * quoting names, reading the catalogue, mapping column types both ways and writing date
 * expressions. The key and index queries first resolve the table through CatalogueTableName, which
 * ignores case, and then use the spelling the database stores. A table that is not found gives an
 * empty result, while a failed query throws EqorDatabaseError. Type mapping and expressions work
 * on text alone and need no connection.
 */
#include "core/db/u_sql_dialect.h"
#include "core/db/u_db_deadline.h"

#include "core/db/u_dataset.h"

#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Words either engine refuses (or may misread) as a bare table or column name.
const QSet<QString>& ReservedWords()
{
    // Entries must be in lower case, because IsReservedWord lowers the name before it looks here;
    // an entry with a capital would never match.
    static const QSet<QString> words = {
        "all", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric", "authorization",
        "between", "binary", "both", "by", "case", "cast", "check", "collate", "collation", "column",
        "concurrently", "constraint", "create", "cross", "current_catalog", "current_date", "current_role",
        "current_schema", "current_time", "current_timestamp", "current_user", "default", "deferrable",
        "delete", "desc", "distinct", "do", "drop", "else", "end", "except", "exists", "false", "fetch",
        "for", "foreign", "freeze", "from", "full", "glob", "grant", "group", "having", "ilike", "in",
        "index", "initially", "inner", "insert", "intersect", "into", "is", "isnull", "join", "key",
        "lateral", "leading", "left", "like", "limit", "localtime", "localtimestamp", "natural", "not",
        "notnull", "null", "offset", "on", "only", "or", "order", "outer", "overlaps", "placing",
        "primary", "references", "regexp", "returning", "right", "select", "session_user", "set",
        "similar", "some", "symmetric", "system_user", "table", "tablesample", "then", "to", "trailing",
        "transaction", "true", "union", "unique", "update", "user", "using", "values", "variadic",
        "verbose", "when", "where", "window", "with",
    };
    return words;
}

// Hands the name back unchanged: the key query compares it with c.relname, not with an oid.
QString PgTableOid(const QString& table)
{
    return table;
}

}  // namespace

TqorSqlEngine TqorSqlDialect::EngineOf(const QSqlDatabase& db)
{
    // Any driver other than QPSQL counts as SQLite, including the empty driver name of an invalid
    // connection.
    return db.driverName() == QLatin1String("QPSQL") ? TqorSqlEngine::sePostgreSQL : TqorSqlEngine::seSQLite;
}

bool TqorSqlDialect::IsPlainIdentifier(const QString& name)
{
    if (name.isEmpty() || name.size() > 128)
        return false;
    // ASCII only, with no digit in front: "a1" and "_x" pass, while "1a", "a-b", "a.b" and
    // accented letters fail. A qualified name must therefore be split before it is checked, as
    // DayExpression does.
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!(letter || (digit && i > 0)))
            return false;
    }
    return true;
}

bool TqorSqlDialect::IsReservedWord(const QString& name)
{
    return ReservedWords().contains(name.toLower());
}

QString TqorSqlDialect::QuoteIdentifier(const QString& name)
{
    // The name becomes part of the SQL text, where no parameter can stand for it, so anything but
    // a plain identifier is refused rather than escaped.
    if (!IsPlainIdentifier(name))
        throw EqorDatabaseError(QStringLiteral("Neplatný název v SQL: %1").arg(name));
    // PostgreSQL folds bare names to lower case but takes quoted ones literally. Lowering before
    // quoting keeps both forms in step: "User" becomes "user" in quotes, as a bare name would have
    // been folded.
    if (IsReservedWord(name))
        return u'"' + name.toLower() + u'"';
    return name;
}

QStringList TqorSqlDialect::TableNames(const QSqlDatabase& db)
{
    QStringList out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    TqorStatementDeadline deadline(q);
    // Only real tables are listed: relkind r and p are ordinary and partitioned tables, and views
    // are left out on both engines. PostgreSQL looks in the current schema alone, and SQLite's own
    // sqlite_ tables are skipped.
    const QString sql = EngineOf(db) == TqorSqlEngine::sePostgreSQL
        ? QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                         "WHERE c.relkind IN ('r', 'p') AND n.nspname = current_schema() ORDER BY c.oid")
        : QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                         "ORDER BY rowid");
    if (!q.exec(sql))
        throw EqorDatabaseError(q.lastError().text());
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QString TqorSqlDialect::CatalogueTableName(const QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    TqorStatementDeadline deadline(q);
    // Unlike TableNames, this also finds views, so TableExists is true for a view. Both sides are
    // lowered because PostgreSQL stores unquoted names folded: asking for "ObjectDataUser_2024"
    // finds "objectdatauser_2024" and returns that stored form.
    if (EngineOf(db) == TqorSqlEngine::sePostgreSQL) {
        q.prepare(QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                 "WHERE c.relkind IN ('r', 'p', 'v') AND n.nspname = current_schema() "
                                 "AND lower(c.relname) = lower(:t)"));
    } else {
        q.prepare(QStringLiteral("SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') "
                                 "AND lower(name) = lower(:t)"));
    }
    q.bindValue(QStringLiteral(":t"), table);
    if (!q.exec())
        throw EqorDatabaseError(q.lastError().text());
    return q.next() ? q.value(0).toString() : QString();
}

bool TqorSqlDialect::TableExists(const QSqlDatabase& db, const QString& table)
{
    return !CatalogueTableName(db, table).isEmpty();
}

QStringList TqorSqlDialect::PrimaryKeyColumns(const QSqlDatabase& db, const QString& table)
{
    QStringList out;
    // The PostgreSQL query below compares relname exactly, so it needs the stored spelling and not
    // the caller's.
    const QString name = CatalogueTableName(db, table);
    if (name.isEmpty())
        return out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    TqorStatementDeadline deadline(q);
    if (EngineOf(db) == TqorSqlEngine::sePostgreSQL) {
        // indkey holds the key's column numbers in key order. WITH ORDINALITY keeps that position,
        // so a key on (b, a) comes back as b, a even when the table declares a first.
        q.prepare(QStringLiteral(
            "SELECT a.attname FROM pg_index i "
            "JOIN pg_class c ON c.oid = i.indrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
            "CROSS JOIN LATERAL unnest(i.indkey) WITH ORDINALITY AS k(attnum, ord) "
            "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum "
            "WHERE i.indisprimary AND n.nspname = current_schema() AND c.relname = :t ORDER BY k.ord"));
        q.bindValue(QStringLiteral(":t"), PgTableOid(name));
        if (!q.exec())
            throw EqorDatabaseError(q.lastError().text());
        while (q.next())
            out << q.value(0).toString();
    } else {
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(QuoteIdentifier(name))))
            throw EqorDatabaseError(q.lastError().text());
        // table_info lists columns in table order; its pk field is the position in the key counted
        // from 1, or 0 outside it. The map sorts by that position: a with pk 2 and b with pk 1
        // give b, a.
        QMap<int, QString> byPos;
        while (q.next()) {
            const int pk = q.value(5).toInt();
            if (pk > 0)
                byPos.insert(pk, q.value(1).toString());
        }
        out = byPos.values();
    }
    return out;
}

QList<TqorSqlDialect::IndexDef> TqorSqlDialect::Indexes(const QSqlDatabase& db, const QString& table)
{
    QList<IndexDef> out;
    const QString name = CatalogueTableName(db, table);
    if (name.isEmpty())
        return out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    TqorStatementDeadline deadline(q);
    if (EngineOf(db) == TqorSqlEngine::sePostgreSQL) {
        // Gives one row per index column. The sort by index and then by position keeps the rows of
        // an index together, which the grouping loop below relies on.
        q.prepare(QStringLiteral(
            "SELECT i.indexrelid, i.indisunique, a.attname FROM pg_index i "
            "JOIN pg_class c ON c.oid = i.indrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
            "CROSS JOIN LATERAL unnest(i.indkey) WITH ORDINALITY AS k(attnum, ord) "
            "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum "
            "WHERE NOT i.indisprimary AND n.nspname = current_schema() AND c.relname = :t "
            "ORDER BY i.indexrelid, k.ord"));
        q.bindValue(QStringLiteral(":t"), name);
        if (!q.exec())
            throw EqorDatabaseError(q.lastError().text());
        // No oid is negative, so the first row always opens a definition. Rows (10, a), (10, b),
        // (12, c) become one index on a, b and another on c.
        qlonglong current = -1;
        while (q.next()) {
            const qlonglong id = q.value(0).toLongLong();
            if (id != current) {
                out.append(IndexDef{});
                out.last().Unique = q.value(1).toBool();
                current = id;
            }
            out.last().Columns << q.value(2).toString();
        }
    } else {
        if (!q.exec(QStringLiteral("PRAGMA index_list(%1)").arg(QuoteIdentifier(name))))
            throw EqorDatabaseError(q.lastError().text());
        QList<QPair<QString, bool>> list;
        while (q.next()) {
            // Origin "pk" marks the index SQLite made for the primary key. Skipping it matches NOT
            // indisprimary in the PostgreSQL branch.
            if (q.value(3).toString() == QLatin1String("pk"))
                continue;
            list.append({q.value(1).toString(), q.value(2).toInt() != 0});
        }
        for (const auto& [indexName, unique] : list) {
            QSqlQuery c(db);
            // Index names come from the catalogue and have not passed IsPlainIdentifier, so they
            // are quoted here with inner quotes doubled; QuoteIdentifier would throw on an unusual
            // one.
            if (!c.exec(QStringLiteral("PRAGMA index_info(\"%1\")").arg(QString(indexName).replace(u'"', QStringLiteral("\"\"")))))
                throw EqorDatabaseError(c.lastError().text());
            IndexDef d;
            d.Unique = unique;
            while (c.next())
                d.Columns << c.value(2).toString();
            if (!d.Columns.isEmpty())
                out.append(d);
        }
    }
    return out;
}

QString TqorSqlDialect::ColumnTypeName(TqorSqlEngine engine, const TqorFieldDef& def)
{
    const bool pg = engine == TqorSqlEngine::sePostgreSQL;
    switch (FieldGroupOf(def.DataType)) {
    case TFieldGroup::fgInteger:
        // PostgreSQL has no one-byte integer, so the byte types share SMALLINT. ftWord needs
        // INTEGER, since its 65535 exceeds the SMALLINT limit of 32767. ftAutoInc also gets a
        // plain INTEGER, with no numbering attached.
        switch (def.DataType) {
        case ftSmallint:
        case ftShortint:
        case ftByte:
            return QStringLiteral("SMALLINT");
        default:
            return QStringLiteral("INTEGER");
        }
    case TFieldGroup::fgLargeInteger:
        return QStringLiteral("BIGINT");
    case TFieldGroup::fgBoolean:
        return QStringLiteral("BOOLEAN");
    case TFieldGroup::fgFloat:
        return QStringLiteral("DOUBLE PRECISION");
    case TFieldGroup::fgDate:
        return QStringLiteral("DATE");
    case TFieldGroup::fgTime:
        return QStringLiteral("TIME");
    // The column carries no time zone, even for ftTimeStampOffset.
    case TFieldGroup::fgDateTime:
        return QStringLiteral("TIMESTAMP");
    case TFieldGroup::fgBlob:
        return pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    case TFieldGroup::fgText: {
        // Memo-like texts and GUIDs keep no length.
        const TFieldType t = def.DataType;
        // A ftWideString of size 20 becomes VARCHAR(20); with size 0 it falls through to TEXT.
        const bool sized = t == ftString || t == ftFixedChar || t == ftWideString || t == ftFixedWideChar;
        if (sized && def.Size > 0)
            return QStringLiteral("VARCHAR(%1)").arg(def.Size);
        break;
    }
    case TFieldGroup::fgUnknown:
    case TFieldGroup::fgOther:
        break;
    }
    return QStringLiteral("TEXT");
}

// Not an exact inverse of ColumnTypeName: ftString of size 20 is written as VARCHAR(20) and read
// back as ftWideString, and ftGuid goes through TEXT to ftMemo.
TFieldType TqorSqlDialect::FieldTypeOfDeclaredType(const QString& declType, int* size)
{
    const QString t = declType.trimmed().toUpper();
    if (t.isEmpty())
        return ftUnknown;
    // Takes the first number in the brackets: "VARCHAR(40)" gives 40 and "NUMERIC(10,2)" gives 10.
    // Without a readable number *size is left untouched, so the caller must set it beforehand.
    if (size) {
        const int open = t.indexOf(u'(');
        if (open > 0) {
            bool ok = false;
            const int n = t.mid(open + 1, t.indexOf(u')') - open - 1).section(u',', 0, 0).trimmed().toInt(&ok);
            if (ok)
                *size = n;
        }
    }
    // The first matching test wins, so the order matters. BIGINT and SMALLINT must be tested
    // before the general search for INT, which would turn both into ftInteger.
    if (t.startsWith(u"BOOL"))
        return ftBoolean;
    if (t.startsWith(u"BIGINT") || t.startsWith(u"INT8"))
        return ftLargeint;
    if (t.startsWith(u"SMALLINT") || t.startsWith(u"INT2") || t.startsWith(u"TINYINT"))
        return ftSmallint;
    if (t.contains(u"INT"))
        return ftInteger;
    // Longer names come first: TIMESTAMP also starts with TIME, and DATETIME with DATE, so testing
    // the short ones earlier would lose half of the value.
    if (t.startsWith(u"TIMESTAMP") || t.startsWith(u"DATETIME"))
        return ftDateTime;
    if (t.startsWith(u"DATE"))
        return ftDate;
    if (t.startsWith(u"TIME"))
        return ftTime;
    if (t.contains(u"CHAR"))
        return ftWideString;
    if (t.contains(u"TEXT") || t.contains(u"CLOB"))
        return ftMemo;
    if (t.contains(u"BLOB") || t.contains(u"BYTEA"))
        return ftBlob;
    if (t.contains(u"REAL") || t.contains(u"DOUB") || t.contains(u"FLOA") || t.startsWith(u"NUMERIC")
        || t.startsWith(u"DECIMAL"))
        return ftFloat;
    return ftUnknown;
}

QString TqorSqlDialect::DayExpression(TqorSqlEngine engine, const QString& column)
{
    // A qualified column such as "t.created" is allowed, each part being checked alone. An empty
    // column or "t..created" has an empty part and throws.
    for (const QString& part : column.split(u'.'))
        if (!IsPlainIdentifier(part))
            throw EqorDatabaseError(QStringLiteral("Neplatný název sloupce: %1").arg(column));
    // PostgreSQL yields a DATE value, SQLite a text such as 2024-03-05.
    return engine == TqorSqlEngine::sePostgreSQL ? QStringLiteral("CAST(%1 AS DATE)").arg(column)
                                                 : QStringLiteral("date(%1)").arg(column);
}

QString TqorSqlDialect::NowExpression(TqorSqlEngine engine)
{
    // LOCALTIMESTAMP stays at the start of the transaction, so rows written in one transaction get
    // the same time. SQLite yields local time as text with milliseconds, such as
    // 2024-03-05T14:07:09.250; its fixed width lets such texts sort by time.
    return engine == TqorSqlEngine::sePostgreSQL
        ? QStringLiteral("LOCALTIMESTAMP")
        : QStringLiteral("strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime')");
}

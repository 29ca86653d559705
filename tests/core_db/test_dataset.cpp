// The dataset class and the schema, on SQLite and on PostgreSQL.
#include "core/db/u_dataset.h"
#include "core/db/u_db_transaction.h"
#include "core/db/u_schema.h"
#include "fixtures/pg_fixture.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// One customer database with the schema, on either engine.
class SchemaDb {
public:
    explicit SchemaDb(bool pg) : FPg(pg) {}
    // The handle lives in an inner block so that it is gone when removeDatabase runs. The
    // temporary folder and the PostgreSQL test database are members, so they are destroyed after
    // this body, once nothing is connected to them.
    ~SchemaDb()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(FName, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(FName);
    }
    // Empty on success, else why not.
    QString Init(const QString& name, const std::optional<TqorPgTestServer>& server)
    {
        // Stored before anything can fail, because Db() and the destructor find the connection by
        // this name even when Init stops early.
        FName = name;
        if (FPg) {
            FPgDb = std::make_unique<TqorPgTestDatabase>(*server, QStringLiteral("tavrin_ds"));
            if (!FPgDb->Ok())
                return FPgDb->Error();
            FPgDb->Connect(FName);
        } else {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
            db.setDatabaseName(FDir.filePath(QStringLiteral("customer.sqlite")));
            if (!db.open())
                return QStringLiteral("sqlite open failed");
        }
        // Runs on the connection registered just above, whichever engine it belongs to, so from
        // here on both engines are handled through Db() alone.
        TqorSchema::Create(Db());
        return {};
    }
    // The false argument means that a closed connection is returned as it is instead of being
    // opened again behind the caller's back.
    QSqlDatabase Db() const { return QSqlDatabase::database(FName, false); }

private:
    bool FPg;
    QString FName;
    QTemporaryDir FDir;
    // Stays null on SQLite. Owned here so that the database lasts as long as the connection to it.
    std::unique_ptr<TqorPgTestDatabase> FPgDb;
};

// Runs each test once per engine; the parameter is true for PostgreSQL and false for SQLite.
// Datasets are given the connection by name through Conn(), while plain queries use the handle
// from FDb->Db(), so both work on the same session.
class DataSetOnEngine : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        const bool pg = GetParam();
        const auto server = pg ? RequirePgTestServer() : std::nullopt;
        // Without a server there is nothing to build, and FDb stays null.
        if (pg && !server)
            return;
        FDb = std::make_unique<SchemaDb>(pg);
        const QString err = FDb->Init(QStringLiteral("ds_%1").arg(pg ? "pg" : "lite"), server);
        ASSERT_TRUE(err.isEmpty()) << err.toStdString();
    }
    // Must build the same name as SetUp passes to Init, otherwise the datasets would look for a
    // connection that was not registered.
    QString Conn() const { return QStringLiteral("ds_%1").arg(GetParam() ? "pg" : "lite"); }
    std::unique_ptr<SchemaDb> FDb;
};

TEST_P(DataSetOnEngine, SchemaHasVersionRowAndEveryCachedTable)
{
    QSqlDatabase db = FDb->Db();
    EXPECT_EQ(TqorSchema::InstalledVersion(db), TqorSchema::kVersion);
    // The names are spelled in mixed case, such as nUsers next to objectdataservis, and must be
    // found whichever way the engine stores identifiers.
    for (const char* t : {"TableState", "Client", "Customer", "Datalogger", "DataOnline", "ObjectOnline", "Element",
                          "HardwareArea", "Location", "LocationObject", "Modul", "MassPrinting", "Object",
                          "ObjectElement", "User", "nUsers", "XmlTemplate", "nSHOWTYPES", "QOR_State", "TimeData",
                          "Journal", "ChangeHandling", "ObjectDataUser", "ObjectDataUserC", "ObjectDataDetail",
                          "objectdataservis", "QorObjectGPS", "QorGpsCache", "GsmTask", "ALARMLINK", "Document"})
        EXPECT_TRUE(TqorSqlDialect::TableExists(db, QString::fromLatin1(t))) << t;
    // The order counts as well as the names: the customer comes first in the composite key.
    EXPECT_EQ(TqorSqlDialect::PrimaryKeyColumns(db, QStringLiteral("object")),
              (QStringList{QStringLiteral("customer_id"), QStringLiteral("object_id")}));
}

TEST_P(DataSetOnEngine, YearTablesOnlyFromTheWhitelist)
{
    QSqlDatabase db = FDb->Db();
    TqorSchema::EnsureYearTable(db, 2024);
    TqorSchema::EnsureYearTable(db, 2024);  // a second call changes nothing
    EXPECT_TRUE(TqorSqlDialect::TableExists(db, QStringLiteral("ObjectDataUser_2024")));
    // A refused year shows in two ways: EnsureYearTable throws, while YearTableName returns an
    // empty name. 2024 is accepted, 1999 and 2100 are outside the list.
    EXPECT_THROW(TqorSchema::EnsureYearTable(db, 1999), EqorDatabaseError);
    EXPECT_TRUE(TqorSchema::YearTableName(2100).isEmpty());
}

TEST_P(DataSetOnEngine, TableAppendsReadsBackServerValuesEditsAndLocates)
{
    TqorDataSet t;
    t.SetConnectionName(Conn());
    t.SetTableName(QStringLiteral("TimeData"));
    t.Open();
    // A table opens without reading its rows.
    EXPECT_GE(t.FieldIndex(QStringLiteral("TIME_ID")), 0);
    // In central European time the clocks skip this hour on that night, and the time carries 250
    // ms. It has to compare equal after the trip through the database, neither shifted nor
    // rounded.
    const QDateTime when = QDateTime(QDate(2024, 3, 31), QTime(2, 30, 15, 250));
    t.Append();
    t.FieldByName(QStringLiteral("customer_id")).SetAsInteger(12);
    t.FieldByName(QStringLiteral("time_pc")).SetAsDateTime(when);
    t.Post();
    // Read from the current row without a refresh: Post itself has to bring back what the server
    // filled in, both the generated key and the default of state.
    const int id = t.FieldByName(QStringLiteral("time_id")).AsInteger();
    EXPECT_GT(id, 0);  // given by the server
    EXPECT_EQ(t.FieldByName(QStringLiteral("state")).AsInteger(), 0);  // column default read back

    // A second dataset shares no rows with the first, so what it finds must come from the
    // database. The table name is given in lower case here and must lead to the same table.
    TqorDataSet u;
    u.SetConnectionName(Conn());
    u.SetTableName(QStringLiteral("timedata"));
    u.Open();
    // No row has been read yet, so Locate has to find the record itself and make it current before
    // Edit can work on it.
    ASSERT_TRUE(u.Locate(QStringLiteral("time_id"), id));
    EXPECT_EQ(u.FieldByName(QStringLiteral("time_pc")).AsDateTime(), when);
    u.Edit();
    u.FieldByName(QStringLiteral("state")).SetAsInteger(5);
    u.Post();
    EXPECT_FALSE(u.Locate(QStringLiteral("time_id"), id + 1000));

    // A third dataset reads the stored row by SQL, which shows that the edit reached the table and
    // not just the rows held by u.
    TqorDataSet q;
    q.SetConnectionName(Conn());
    q.SetSql(QStringLiteral("SELECT state, customer_id FROM TimeData WHERE time_id = :id"));
    q.Params().Add(QStringLiteral("id"), id);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("state")).AsInteger(), 5);
    // Field definitions follow the order of the select list, so index 0 is state although the
    // table has other columns before it or after it.
    EXPECT_EQ(q.FieldDef(0).DataType, ftInteger);
}

TEST_P(DataSetOnEngine, ReservedWordTableAndBoundValuesKeepQuotesHarmless)
{
    TqorDataSet t;
    t.SetConnectionName(Conn());
    // USER is a reserved word in PostgreSQL, so the dataset has to quote the name in each
    // statement it builds for this table.
    t.SetTableName(QStringLiteral("User"));
    t.Open();
    t.Append();
    t.FieldByName(QStringLiteral("customer_id")).SetAsInteger(1);
    t.FieldByName(QStringLiteral("user_id")).SetAsInteger(7);
    // Pasted into SQL text, the quote would end the literal and the rest would run as a second
    // statement. As a bound value it is plain text, stored and later matched whole.
    const QString nasty = QStringLiteral("O'Brien'); DROP TABLE Object; --");
    t.FieldByName(QStringLiteral("last_name")).SetAsString(nasty);
    t.Post();
    EXPECT_TRUE(TqorSqlDialect::TableExists(FDb->Db(), QStringLiteral("Object")));
    TqorDataSet q;
    q.SetConnectionName(Conn());
    // The name is quoted by hand here because PostgreSQL reads a bare user as the current role,
    // not as a table.
    q.SetSql(QStringLiteral("SELECT last_name FROM \"user\" WHERE last_name = :n"));
    q.Params().Add(QStringLiteral("n"), nasty);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
    // A table name cannot be bound as a parameter, so it is checked when it is set and anything
    // beyond a plain name throws before SQL is built.
    EXPECT_THROW(t.SetTableName(QStringLiteral("Object; DROP TABLE x")), EqorDatabaseError);
}

TEST_P(DataSetOnEngine, UpdateOfARowDeletedMeanwhileFailsAndKeepsTheEdit)
{
    QSqlQuery ins(FDb->Db());
    ASSERT_TRUE(ins.exec(QStringLiteral("INSERT INTO Customer (customer_id, name) VALUES (5, 'A')")));
    TqorDataSet t;
    t.SetConnectionName(Conn());
    t.SetSql(QStringLiteral("SELECT * FROM Customer"));
    // The rows come from a query, so the dataset has to be told which table Post writes to.
    t.SetUpdateTable(QStringLiteral("Customer"));
    t.Open();
    // Reads the rows before the delete below, so the dataset still holds customer 5 when the table
    // no longer does.
    ASSERT_TRUE(t.Locate(QStringLiteral("customer_id"), 5));
    QSqlQuery del(FDb->Db());
    ASSERT_TRUE(del.exec(QStringLiteral("DELETE FROM Customer")));
    t.Edit();
    t.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("B"));
    // The update matches no row. That must be an error, or the user's change would be lost without
    // a word.
    EXPECT_THROW(t.Post(), EqorDatabaseError);
    // A failed Post leaves the dataset in edit mode with the typed value, so the caller can try
    // again or cancel. Cancel then restores A from the rows in memory, not from the table.
    EXPECT_EQ(t.State(), dsEdit);
    t.Cancel();
    EXPECT_EQ(t.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("A"));
}

// A grid reads the dataset as soon as it is told of a reset; by then the
// dataset must be in the state it stays in: a query opened with its rows and
// standing on the first, a table's rows read once (asking again must not read
// them anew inside the reset), a closed dataset closed.
TEST_P(DataSetOnEngine, GridToldOfAResetSeesTheDatasetAsItStays)
{
    QSqlQuery ins(FDb->Db());
    ASSERT_TRUE(ins.exec(QStringLiteral("INSERT INTO Customer (customer_id, name) VALUES (5, 'A'), (6, 'B')")));
    // What a grid would see at one reset. It is recorded inside the handler because a look after
    // Open returns would miss a state that was wrong just for that moment.
    struct Seen {
        bool Active = false;
        int Rows = -1;
        QVariant FirstName;
        QString CurrentName;
    };
    // The handler refers to the caller's dataset, model and list rather than to copies, so each
    // reset adds one entry to that list.
    const auto watch = [](TqorDataSet& ds, TqorDataSetModel& model, QList<Seen>& seen) {
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [&] {
            Seen s;
            s.Active = ds.Active();
            // For a table this question can itself start the reading of the rows, in the middle of
            // the reset that is being reported.
            s.Rows = model.rowCount();
            const int name = ds.FieldIndex(QStringLiteral("name"));
            // The values are read only when there are rows and the column is known; after Close
            // there are none, and the entry keeps its empty names.
            if (s.Rows > 0 && name >= 0) {
                s.FirstName = model.data(model.index(0, name));
                s.CurrentName = ds.FieldByName(QStringLiteral("name")).AsString();
            }
            seen << s;
        });
    };

    TqorDataSet q;
    q.SetConnectionName(Conn());
    q.SetSql(QStringLiteral("SELECT customer_id, name FROM Customer ORDER BY customer_id"));
    TqorDataSetModel queryModel(&q);
    QList<Seen> seen;
    watch(q, queryModel, seen);
    q.Open();
    // Opening a query gives exactly one reset, already with both rows, and closing gives the
    // second.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.at(0).Active);
    EXPECT_EQ(seen.at(0).Rows, 2);
    EXPECT_EQ(seen.at(0).FirstName.toString(), QStringLiteral("A"));
    EXPECT_EQ(seen.at(0).CurrentName, QStringLiteral("A"));
    q.Close();
    ASSERT_EQ(seen.size(), 2);
    EXPECT_FALSE(seen.at(1).Active);
    EXPECT_EQ(seen.at(1).Rows, 0);

    TqorDataSet t;
    t.SetConnectionName(Conn());
    t.SetTableName(QStringLiteral("Customer"));
    TqorDataSetModel tableModel(&t);
    QList<Seen> tableSeen;
    watch(t, tableModel, tableSeen);
    t.Open();  // the columns; the grid's question reads the rows, once
    ASSERT_FALSE(tableSeen.isEmpty());
    EXPECT_TRUE(tableSeen.last().Active);
    EXPECT_EQ(tableSeen.last().Rows, 2);
    // One reset may announce the columns and one more the rows. A third would mean that the rows
    // were read again.
    EXPECT_LE(tableSeen.size(), 2);
    const auto told = tableSeen.size();
    EXPECT_EQ(t.RecordCount(), 2);
    // Counting again after the rows are held must answer from memory and raise no further reset.
    EXPECT_EQ(tableSeen.size(), told);
}

// The direct select must give exactly what the driver's path gives: column
// names, types and sizes, every value with its type, nulls, expressions,
// named (also repeated), positional and Boolean parameters, times as
// parameters; a bad statement is an error, not a shorter table.
// Rows written through the engine read back as the driver's own inserts
// would leave them, across the batches a statement takes on PostgreSQL;
// a failing row undoes the whole transaction.
TEST_P(DataSetOnEngine, InsertRowsWritesEveryRowAsTheDriverWould)
{
    if (!FDb) return;
    QSqlDatabase db = FDb->Db();
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE bulk_t (k INTEGER NOT NULL, f DOUBLE PRECISION, s VARCHAR(20), "
                                      "ts TIMESTAMP, b BOOLEAN)")))
        << q.lastError().text().toStdString();
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE driver_t (k INTEGER NOT NULL, f DOUBLE PRECISION, s VARCHAR(20), "
                                      "ts TIMESTAMP, b BOOLEAN)")));
    const QStringList cols{QStringLiteral("k"), QStringLiteral("f"), QStringLiteral("s"), QStringLiteral("ts"),
                           QStringLiteral("b")};
    const QDateTime t0(QDate(2024, 3, 31), QTime(1, 30, 15, 250));
    // Computes a cell from its row and column, so both ways of writing get the same input. Nulls
    // fall on multiples of 7, 5 and 11. Row 1 gives 1, -99.875, a'b"1;$1, t0 plus 61 s and false.
    // The numbers are eighths, which a double holds exactly, so they can be compared for equality.
    const auto value = [&](int k, int c) -> QVariant {
        switch (c) {
        case 0: return k;
        case 1: return k % 7 == 0 ? QVariant() : QVariant(k / 8.0 - 100);
        case 2: return k % 5 == 0 ? QVariant() : QVariant(QStringLiteral("a'b\"%1;$1").arg(k));
        case 3: return k % 11 == 0 ? QVariant() : QVariant(t0.addSecs(k * 61));
        default: return k % 2 == 0;
        }
    };
    constexpr int kRows = 2503;  // more than one batch of a statement, and a rest
    {
        TqorTransaction tr(db);
        int k = 0;
        // The callback fills one value for each name in cols, in that order, and returns true;
        // returning false ends the input and adds no row for that call.
        TqorDataSet::InsertRows(db, QStringLiteral("bulk_t"), cols, [&](QVariant* v) {
            if (k == kRows)
                return false;
            for (int c = 0; c < 5; ++c)
                v[c] = value(k, c);
            ++k;
            return true;
        });
        QSqlQuery ins(db);
        ASSERT_TRUE(ins.prepare(QStringLiteral("INSERT INTO driver_t VALUES (?, ?, ?, ?, ?)")));
        for (int r = 0; r < kRows; ++r) {
            // The flag is bound as 1 or 0 on SQLite and as a Boolean on PostgreSQL, which has to
            // give the same stored value as InsertRows.
            for (int c = 0; c < 5; ++c)
                ins.bindValue(c, c == 4 && !GetParam() ? QVariant(value(r, c).toBool() ? 1 : 0) : value(r, c));
            ASSERT_TRUE(ins.exec()) << ins.lastError().text().toStdString();
        }
        tr.Commit();
    }
    TqorTableData bulk, driver;
    // Sorted by k in both reads because SQL promises no order without it, and the tables are
    // compared row by row.
    TqorDataSet::Select(db, QStringLiteral("SELECT * FROM bulk_t ORDER BY k"), {}, bulk);
    TqorDataSet::Select(db, QStringLiteral("SELECT * FROM driver_t ORDER BY k"), {}, driver);
    ASSERT_EQ(bulk.Rows.size(), kRows);
    EXPECT_EQ(bulk.Rows, driver.Rows);
    // Checks one time against a value worked out by hand, 01:31:16.250, since two equal tables
    // could still both be wrong.
    EXPECT_EQ(bulk.Rows[1].at(3).toDateTime(), t0.addSecs(61));

    // A NULL into the NOT NULL column at the 1500th row: nothing of it stays.
    try {
        // The transaction lives inside the try block: the exception leaves it without Commit and
        // its destructor rolls back, including batches already sent. The keys continue at 2503, so
        // these rows could be told from the first load.
        TqorTransaction tr(db);
        int k = 0;
        TqorDataSet::InsertRows(db, QStringLiteral("bulk_t"), cols, [&](QVariant* v) {
            if (k == 2000)
                return false;
            for (int c = 0; c < 5; ++c)
                v[c] = k == 1500 && c == 0 ? QVariant() : value(k + kRows, c);
            ++k;
            return true;
        });
        tr.Commit();
        ADD_FAILURE() << "the NULL key was taken";
    } catch (const EqorDatabaseError&) {
    }
    TqorTableData after;
    TqorDataSet::Select(db, QStringLiteral("SELECT COUNT(*) FROM bulk_t"), {}, after);
    EXPECT_EQ(after.Rows.value(0).value(0).toInt(), kRows);
}

// A query read on demand opens with its columns only; the first count or
// navigation reads the rows, a refresh before that reads nothing, and a
// refresh after reads them again standing on the same row.
TEST_P(DataSetOnEngine, QueryReadOnDemandReadsItsRowsAtFirstUse)
{
    if (!FDb) return;
    QSqlDatabase db = FDb->Db();
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE lazy_t (id INTEGER, g INTEGER, v VARCHAR(10))")));
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO lazy_t VALUES (1, 1, 'a'), (2, 1, 'b'), (3, 2, 'c'), (4, 1, 'd')")));
    TqorDataSet ds;
    ds.SetConnectionName(Conn());
    ds.SetSql(QStringLiteral("SELECT * FROM lazy_t WHERE g = :g ORDER BY id"));
    // The second argument names the key column, by which Post finds the row to write when v is
    // edited further down.
    ds.SetUpdateTable(QStringLiteral("lazy_t"), QStringLiteral("id"));
    // The value has to be in place before Open, since it belongs to the statement that is run
    // later, at the first use of the rows.
    ds.Params().Set(QStringLiteral("g"), 1);
    ds.SetFetchOnDemand(true);
    int resets = 0;
    QObject::connect(&ds, &TqorDataSet::DataReset, [&] { ++resets; });
    ds.Open();
    EXPECT_TRUE(ds.Active());
    EXPECT_FALSE(ds.Fetched());
    EXPECT_EQ(ds.FieldCount(), 3);
    EXPECT_EQ(ds.FieldIndex(QStringLiteral("v")), 2);
    // There is no current row until the rows are read, although the dataset is active and its
    // columns are known.
    EXPECT_EQ(ds.RecNo(), -1);
    ds.Refresh();
    EXPECT_FALSE(ds.Fetched());
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO lazy_t VALUES (5, 1, 'e')")));
    // Cleared so that only the reset raised by the coming read is counted, not those from Open.
    resets = 0;
    // Rows 1, 2 and 4 have g = 1, and row 5 added after Open makes four. A result of 3 would mean
    // that Open had read the rows.
    EXPECT_EQ(ds.RecordCount(), 4);  // read now, with the row added after Open
    EXPECT_TRUE(ds.Fetched());
    EXPECT_EQ(resets, 1);  // a grid is told
    EXPECT_EQ(ds.RecNo(), 0);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("v")).AsString(), QStringLiteral("a"));
    // Moves off the first row, so that the check after Refresh can tell a kept position from a
    // return to the start.
    ASSERT_TRUE(ds.Locate(QStringLiteral("id"), 4));
    ds.Refresh();
    EXPECT_TRUE(ds.Fetched());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("v")).AsString(), QStringLiteral("d"));
    // Located before any read: the rows are read and searched, not the table.
    ds.Close();
    // Reopening brings back the state without rows, so the Locate below is again the first use.
    ds.Open();
    ASSERT_TRUE(ds.Locate(QStringLiteral("v"), QStringLiteral("e")));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("id")).AsInteger(), 5);
    ds.Edit();
    ds.FieldByName(QStringLiteral("v")).SetAsString(QStringLiteral("E"));
    ds.Post();
    TqorTableData back;
    // Read past the dataset, straight from the table, to show that Post stored the new text.
    TqorDataSet::Select(db, QStringLiteral("SELECT v FROM lazy_t WHERE id = 5"), {}, back);
    EXPECT_EQ(back.Rows.value(0).value(0).toString(), QStringLiteral("E"));
}

TEST_P(DataSetOnEngine, DirectSelectEqualsTheDriversRead)
{
    const bool pg = GetParam();
    QSqlDatabase db = FDb->Db();
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral(
        "CREATE TABLE direct_t (k INTEGER, i INTEGER, big BIGINT, f DOUBLE PRECISION, n NUMERIC(10,2), b BOOLEAN, "
        "s VARCHAR(20), m TEXT, ts TIMESTAMP, d DATE, tm TIME, bl %1)").arg(pg ? "BYTEA" : "BLOB")))
        << q.lastError().text().toStdString();
    // Row 1 has a value in each column, with a number past 32 bits, accented text and four bytes
    // starting with a zero byte, whose length is given because the zero would end the string. Row
    // 2 is null except for its key and flag. Row 3 has negative numbers, quotes, midnight and an
    // empty byte array.
    const QVariantList rows[] = {
        {1, 1, qlonglong(5000000000), 1.5, 2.25, true, QString::fromUtf8("žluť"), QString::fromUtf8("dlouhý"),
         QDateTime(QDate(2024, 3, 1), QTime(10, 20, 30, 500)), QDate(2024, 3, 1), QTime(10, 20, 30),
         QByteArray("\x00\xff'\\", 4)},
        {2, QVariant(), QVariant(), QVariant(), QVariant(), false, QVariant(), QString(), QVariant(), QVariant(),
         QVariant(), QVariant()},
        {3, -7, qlonglong(-3), -0.125, 0, true, QStringLiteral("a'b\"c"), QStringLiteral("x"),
         QDateTime(QDate(2024, 7, 1), QTime(23, 59, 59)), QDate(2000, 1, 1), QTime(0, 0), QByteArray()},
    };
    for (const QVariantList& r : rows) {
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO direct_t VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")));
        // SQLite gets the flag as 1 or 0, PostgreSQL as a Boolean; the other values are bound
        // unchanged.
        for (const QVariant& v : r)
            q.addBindValue(v.typeId() == QMetaType::Bool && !pg ? QVariant(v.toBool() ? 1 : 0) : v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    // In this fourth row i is larger than a 32-bit integer and text stands in number, date, time
    // and blob columns, so the conversion has to agree with the driver for unfitting values too.
    if (!pg)  // SQLite keeps what it is given, whatever the column says
        ASSERT_TRUE(q.exec(QStringLiteral(
            "INSERT INTO direct_t VALUES (4, 3000000000, 7, 2, 'abc', '1', 12, 5, 'not a date', '2024-13-40', "
            "'later', 'text')")));
    struct Case {
        const char* sql;
        TqorParams params;
    };
    const QDateTime from(QDate(2024, 1, 1), QTime(0, 0));
    // A parameter with an empty name is positional and belongs to a question mark. In the second
    // statement the marks inside the quoted text must be left alone. In the third, :S occurs twice
    // but is given once.
    const Case cases[] = {
        {"SELECT * FROM direct_t ORDER BY k", {}},
        {"SELECT i + 1 AS e1, s || '!' AS e2, CASE WHEN i IS NULL THEN NULL ELSE 1.5 END AS e3, "
         "COUNT(*) OVER () AS e4, 'it''s :no ?' AS e5 FROM direct_t ORDER BY k",
         {}},
        {"SELECT k, s FROM direct_t WHERE b = :B AND (s = :S OR m = :S) ORDER BY k",
         {{QStringLiteral("B"), true}, {QStringLiteral("S"), QString::fromUtf8("žluť")}}},
        {"SELECT k FROM direct_t WHERE ts >= ? AND big > ? ORDER BY k", {{QString(), from}, {QString(), -10}}},
        {"SELECT k, ts FROM direct_t WHERE ts >= :FROM AND ts <= :TO ORDER BY k",
         {{QStringLiteral("FROM"), from}, {QStringLiteral("TO"), from.addYears(1)}}},
        {"SELECT k, NULL AS nix FROM direct_t WHERE 1 = 0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TqorTableData viaDriver, direct;
        {
            QSqlQuery dq(db);
            dq.setForwardOnly(true);
            TqorDataSet::ExecQuery(dq, QString::fromUtf8(c.sql), c.params);
            TqorDataSet::ReadQuery(dq, viaDriver);
        }
        // The last argument asks for spare room for 3 more values in each row, so that columns can
        // be added later without a new allocation. The capacity check at the end of the loop
        // relies on it.
        TqorDataSet::Select(db, QString::fromUtf8(c.sql), c.params, direct, 3);
        ASSERT_EQ(direct.Fields.size(), viaDriver.Fields.size());
        for (qsizetype k = 0; k < direct.Fields.size(); ++k) {
            const std::string name = direct.Fields[k].Name.toStdString();
            EXPECT_EQ(direct.Fields[k].Name, viaDriver.Fields[k].Name);
            EXPECT_EQ(direct.Fields[k].DataType, viaDriver.Fields[k].DataType) << name;
            EXPECT_EQ(direct.Fields[k].Size, viaDriver.Fields[k].Size) << name;
            EXPECT_EQ(direct.Fields[k].Precision, viaDriver.Fields[k].Precision) << name;
        }
        ASSERT_EQ(direct.Rows.size(), viaDriver.Rows.size());
        // Only the last statement ends in 0 and may return nothing. For the others an empty result
        // would let the comparison below pass without comparing anything.
        ASSERT_FALSE(c.sql[std::strlen(c.sql) - 1] != '0' && direct.Rows.isEmpty());
        for (qsizetype r = 0; r < direct.Rows.size(); ++r)
            for (qsizetype k = 0; k < direct.Fields.size(); ++k) {
                const QVariant& a = direct.Rows[r][k];
                const QVariant& b = viaDriver.Rows[r][k];
                // The types are compared separately because QVariant equality converts between
                // number types: an int 1 equals a 64-bit 1.
                EXPECT_EQ(a.metaType(), b.metaType()) << r << " " << direct.Fields[k].Name.toStdString();
                EXPECT_EQ(a, b) << r << " " << direct.Fields[k].Name.toStdString() << " "
                                << a.toString().toStdString() << " / " << b.toString().toStdString();
            }
        if (!direct.Rows.isEmpty())
            EXPECT_GE(direct.Rows[0].capacity(), direct.Fields.size() + 3);
    }
    TqorTableData out;
    EXPECT_THROW(TqorDataSet::Select(db, QStringLiteral("SELECT * FROM missing_table"), {}, out), EqorDatabaseError);
    // The session stays usable after the error.
    EXPECT_NO_THROW(TqorDataSet::Select(db, QStringLiteral("SELECT k FROM direct_t"), {}, out));
    // SQLite has the extra fourth row. The exact count also shows that out holds this result
    // alone.
    EXPECT_EQ(out.Rows.size(), pg ? 3 : 4);
}

INSTANTIATE_TEST_SUITE_P(Engines, DataSetOnEngine, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

// ---------------------------------------------------------------- in memory

TqorDataSet* MakeMemTable(QObject* parent = nullptr)
{
    // Builds a table without any connection: fields first, then CreateDataSet, then rows. Row i
    // has object_id i and customer 1 when i is even, 2 when odd, so there are 50 of each. Without
    // a parent the caller owns the result.
    auto* m = new TqorDataSet(parent);
    m->AddFieldDef(QStringLiteral("customer_id"), ftInteger);
    m->AddFieldDef(QStringLiteral("object_id"), ftInteger);
    m->AddFieldDef(QStringLiteral("name"), ftWideString, 50);
    m->CreateDataSet();
    for (int i = 0; i < 100; ++i) {
        m->Append();
        m->FieldByName(QStringLiteral("customer_id")).SetAsInteger(1 + i % 2);
        m->FieldByName(QStringLiteral("object_id")).SetAsInteger(i);
        m->FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Obj %1").arg(i));
        m->Post();
    }
    return m;
}

TEST(MemoryTable, LocateByCompositeKeyIndexFollowsEdits)
{
    std::unique_ptr<TqorDataSet> m(MakeMemTable());
    EXPECT_EQ(m->RecordCount(), 100);
    // Field names are separated by semicolons and the values follow in the same order. Object 41
    // is odd and so belongs to customer 2; the pair 1 and 41 must fail although each value occurs
    // by itself.
    ASSERT_TRUE(m->Locate(QStringLiteral("customer_id;object_id"), {2, 41}));
    EXPECT_EQ(m->FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("Obj 41"));
    EXPECT_FALSE(m->Locate(QStringLiteral("customer_id;object_id"), {1, 41}));
    // Integer key given as a double, and a changed key after an edit.
    EXPECT_TRUE(m->Locate(QStringLiteral("customer_id;object_id"), {1, 40.0}));
    // Edits the row the last Locate stopped on, object 40. Afterwards the new key has to be found
    // and the old one not, so an index kept from the earlier searches must not answer with stale
    // keys.
    m->Edit();
    m->FieldByName(QStringLiteral("object_id")).SetAsInteger(1000);
    m->Post();
    EXPECT_TRUE(m->Locate(QStringLiteral("customer_id;object_id"), {1, 1000}));
    EXPECT_FALSE(m->Locate(QStringLiteral("customer_id;object_id"), {1, 40}));
    EXPECT_TRUE(m->Locate(QStringLiteral("name"), QStringLiteral("obj 7"), loCaseInsensitive));
    EXPECT_FALSE(m->Locate(QStringLiteral("name"), QStringLiteral("obj 7")));
    // An unknown field is an error and not simply a value that was not found.
    EXPECT_THROW(m->Locate(QStringLiteral("nothing"), 1), EqorDatabaseError);
}

TEST(MemoryTable, FilterWalkAndModel)
{
    std::unique_ptr<TqorDataSet> m(MakeMemTable());
    // The filter gets a row number and reads through RowValue, as the row under test need not be
    // the current one. It keeps customer 2, that is the 50 odd objects.
    m->SetFilter([](const TqorDataSet& ds, int row) { return ds.RowValue(row, 0).toInt() == 2; });
    m->SetFiltered(true);
    EXPECT_EQ(m->RecordCount(), 50);
    int n = 0;
    for (m->First(); !m->Eof(); m->Next()) {
        EXPECT_EQ(m->FieldByName(QStringLiteral("customer_id")).AsInteger(), 2);
        ++n;
    }
    EXPECT_EQ(n, 50);
    EXPECT_FALSE(m->Locate(QStringLiteral("object_id"), 2));  // hidden by the filter
    EXPECT_TRUE(m->Locate(QStringLiteral("object_id"), 3));

    TqorDataSetModel model(m.get());
    EXPECT_EQ(model.rowCount(), 50);
    EXPECT_EQ(model.columnCount(), 3);
    // Model rows count visible records only: with the filter on, row 0 is object 1, not object 0.
    EXPECT_EQ(model.data(model.index(0, 1)).toInt(), 1);
    // The same model object must follow the change of the filter by itself.
    m->SetFiltered(false);
    EXPECT_EQ(model.rowCount(), 100);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("name"));
}

TEST(MemoryTable, EditOutsideEditModeIsRefusedAndCancelRestores)
{
    std::unique_ptr<TqorDataSet> m(MakeMemTable());
    m->First();
    // Values can be set only between Edit or Append and Post or Cancel; outside of that the setter
    // throws and the row is left alone.
    EXPECT_THROW(m->FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("x")), EqorDatabaseError);
    m->Edit();
    m->FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("x"));
    m->Cancel();
    EXPECT_EQ(m->FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("Obj 0"));
    EXPECT_THROW(m->FieldByName(QStringLiteral("missing")), EqorDatabaseError);
    // FindField is the lookup for optional fields: it returns an invalid field where FieldByName
    // throws.
    EXPECT_FALSE(m->FindField(QStringLiteral("missing")).IsValid());
}

TEST(MemoryTable, DetailFollowsMaster)
{
    QTemporaryDir dir;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("md"));
        db.setDatabaseName(dir.filePath(QStringLiteral("md.sqlite")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE d (customer_id INTEGER, v INTEGER)")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO d VALUES (1, 10), (1, 11), (2, 20)")));
        std::unique_ptr<TqorDataSet> master(MakeMemTable());
        TqorDataSet detail;
        detail.SetConnectionName(QStringLiteral("md"));
        detail.SetSql(QStringLiteral("SELECT v FROM d WHERE customer_id = :customer_id ORDER BY v"));
        // The link works by name: the master's customer_id supplies the parameter :customer_id of
        // the detail query.
        detail.SetMasterSource(master.get(), QStringLiteral("customer_id"));
        master->First();
        detail.Params().Set(QStringLiteral("customer_id"), 1);
        detail.Open();
        EXPECT_EQ(detail.RecordCount(), 2);
        // Moving the master has to run the detail query again without a call on the detail itself.
        // Customer 1 had the values 10 and 11; customer 2 has only 20.
        master->Next();  // customer 2
        EXPECT_EQ(detail.RecordCount(), 1);
        EXPECT_EQ(detail.FieldByName(QStringLiteral("v")).AsInteger(), 20);
        db.close();
    }
    // Comes after the block, when the handle, the query and the detail dataset that used the
    // connection are gone.
    QSqlDatabase::removeDatabase(QStringLiteral("md"));
}

}  // namespace

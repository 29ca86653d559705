// Written data on both engines: the transaction helper and its checked
// commit, the recorded-data tables taking the repeated autumn hour (new and
// upgraded databases), and 64-bit integers read whole.
#include "core/db/u_dataset.h"
#include "core/db/u_db_transaction.h"
#include "core/db/u_schema.h"
#include "core/db/u_sql_dialect.h"
#include "fixtures/pg_fixture.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One empty database on the engine under test (true: PostgreSQL).
class WriteOnEngine : public ::testing::TestWithParam<bool> {
protected:
    // Leaves an open connection registered under FName, which the other helpers look up through
    // Db. PostgreSQL gets a test database of its own, SQLite a file in FDir.
    void SetUp() override
    {
        // Qt replaces a connection when its name is added again, so each test counts on to a new
        // name: write_1, write_2 and so forth.
        static int counter = 0;
        FName = QStringLiteral("write_%1").arg(++counter);
        if (GetParam()) {
            const auto server = RequirePgTestServer();
            if (!server)
                return;
            FPgDb = std::make_unique<TqorPgTestDatabase>(*server, QStringLiteral("tavrin_write"));
            ASSERT_TRUE(FPgDb->Ok()) << FPgDb->Error().toStdString();
            ASSERT_TRUE(FPgDb->Connect(FName).isOpen());
        } else {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
            db.setDatabaseName(FDir.filePath(QStringLiteral("write.sqlite")));
            ASSERT_TRUE(db.open());
            // SQLite checks foreign keys only when asked, per connection.
            Exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        }
    }
    // The order matters: the connection is closed, then removed from Qt's registry, and only then
    // is the test database object released, because PostgreSQL does not drop a database that still
    // has sessions. The check for the name covers a SetUp that returned before connecting.
    void TearDown() override
    {
        if (QSqlDatabase::contains(FName)) {
            QSqlDatabase::database(FName, false).close();
            QSqlDatabase::removeDatabase(FName);
        }
        FPgDb.reset();
    }
    // Passing false looks the connection up without reopening it. The handle is fetched afresh for
    // each use and none is stored in the fixture, since removeDatabase expects no handle to be
    // left.
    QSqlDatabase Db() const { return QSqlDatabase::database(FName, false); }
    // A failed ASSERT returns from this helper only. The failure is recorded, and the calling test
    // goes on with its next statement.
    void Exec(const QString& sql)
    {
        QSqlQuery q(Db());
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " | " << sql.toStdString();
    }
    // Gives the first column of the first row. When the statement fails or yields no row, the
    // result is a text starting with "(error)", so a comparison of texts prints the database's
    // message.
    QVariant Scalar(const QString& sql)
    {
        QSqlQuery q(Db());
        if (!q.exec(sql) || !q.next())
            return QStringLiteral("(error) ") + q.lastError().text();
        return q.value(0);
    }
    // A refused commit: the child row's parent is checked only at COMMIT.
    void CreateDeferredCheck()
    {
        Exec(QStringLiteral("CREATE TABLE tr_parent (id INTEGER PRIMARY KEY)"));
        Exec(QStringLiteral("CREATE TABLE tr_child (id INTEGER, parent_id INTEGER REFERENCES tr_parent (id) "
                            "DEFERRABLE INITIALLY DEFERRED)"));
    }
    // Version 1 of a recorded-data table: keyed on local wall-clock time.
    void CreateKeyedTable(const QString& table)
    {
        // The DROP has no IF EXISTS, so the schema must have created the table first. Its rows and
        // indexes go with it, which is why callers insert old rows only afterwards.
        Exec(QStringLiteral("DROP TABLE %1").arg(table));
        Exec(QStringLiteral("CREATE TABLE %1 (customer_id INTEGER, object_sn VARCHAR(30) NOT NULL, "
                            "time_object TIMESTAMP NOT NULL, value0 DOUBLE PRECISION, "
                            "PRIMARY KEY (object_sn, time_object))")
                 .arg(table));
    }
    // Two rows at the same local time, as the hour when summer time ends gives them.
    QString InsertRepeatedHour(const QString& table)
    {
        // Returns the error text of the first refused row, or an empty string when both went in.
        // Under the key of CreateKeyedTable the row with 1.5 is stored and the one with 2.5 is
        // refused, so a refusal still leaves one row behind.
        for (double value : {1.5, 2.5}) {
            QSqlQuery q(Db());
            q.prepare(QStringLiteral("INSERT INTO %1 (customer_id, object_sn, time_object, value0) VALUES (1, 'SN1', :t, :v)")
                          .arg(table));
            q.bindValue(QStringLiteral(":t"), QStringLiteral("2026-10-25T02:30:00.000"));
            q.bindValue(QStringLiteral(":v"), value);
            if (!q.exec())
                return q.lastError().text();
        }
        return {};
    }
    bool HasTimeIndex(const QString& table)
    {
        // The index must consist of exactly these two columns in this order, because a search for
        // one object over a time range needs object_sn first. Names are lowered since the engines
        // may report them in different case.
        for (const auto& ix : TqorSqlDialect::Indexes(Db(), table))
            if (ix.Columns.size() == 2 && ix.Columns.at(0).toLower() == QLatin1String("object_sn")
                && ix.Columns.at(1).toLower() == QLatin1String("time_object"))
                return true;
        return false;
    }

    QString FName;
    QTemporaryDir FDir;
    std::unique_ptr<TqorPgTestDatabase> FPgDb;
};

}  // namespace

TEST_P(WriteOnEngine, TransactionStoresOnlyWhatItsCommitConfirms)
{
    CreateDeferredCheck();
    Exec(QStringLiteral("INSERT INTO tr_parent (id) VALUES (1)"));
    // The four ways a transaction can end. Only the first may leave a row behind.
    enum class End { Commit, LeaveScope, Exception, RefusedCommit };
    struct Case {
        const char* name;
        End end;
        // Number of rows with this case's id expected in tr_child afterwards.
        int stored;
    };
    const Case cases[] = {
        {"committed", End::Commit, 1},
        {"scope left without commit", End::LeaveScope, 0},
        {"exception before commit", End::Exception, 0},
        {"commit refused by a deferred check", End::RefusedCommit, 0},
    };
    int id = 0;
    for (const Case& c : cases) {
        // Each case writes under its own id, 1 to 4, so a row stored by one case cannot be counted
        // for another.
        ++id;
        // Whether Commit threw; an exception inside the work comes out.
        const auto run = [&]() -> bool {
            TqorTransaction tr(Db(), QStringLiteral("Zkouška"));
            QSqlQuery q(Db());
            q.prepare(QStringLiteral("INSERT INTO tr_child (id, parent_id) VALUES (:id, :p)"));
            q.bindValue(QStringLiteral(":id"), id);
            // Parent 99 is not inserted anywhere in this test, so that row breaks the foreign key,
            // while the other cases refer to parent 1.
            q.bindValue(QStringLiteral(":p"), c.end == End::RefusedCommit ? 99 : 1);
            EXPECT_TRUE(q.exec()) << c.name << ": " << q.lastError().text().toStdString();
            // Releases the statement so that none is pending on the connection when the
            // transaction commits or rolls back.
            q.finish();
            // The exception unwinds through tr, whose destructor has to undo the insert. It passes
            // the inner catch by and reaches the outer one, leaving commitThrew false.
            if (c.end == End::Exception)
                throw EqorDatabaseError(QStringLiteral("přerušeno"));
            if (c.end == End::LeaveScope)
                return false;
            // Catching around Commit alone separates its refusal from an exception thrown by the
            // work before it. The message must begin with the title given to the constructor.
            try {
                tr.Commit();
            } catch (const EqorDatabaseError& e) {
                EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Zkouška: Transakci nelze potvrdit")))
                    << e.Message().toStdString();
                // A refused commit must also end the transaction. If it stayed open, the
                // transaction started after this case would run into it.
                EXPECT_FALSE(tr.Open());
                return true;
            }
            return false;
        };
        bool commitThrew = false;
        try {
            commitThrew = run();
        } catch (const EqorDatabaseError& e) {
            // Only the Exception case may arrive here, since a refusal by Commit is already turned
            // into a return value inside run.
            EXPECT_EQ(c.end, End::Exception) << c.name << ": " << e.Message().toStdString();
        }
        EXPECT_EQ(commitThrew, c.end == End::RefusedCommit) << c.name;
        EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM tr_child WHERE id = %1").arg(id)).toInt(), c.stored)
            << c.name;
        // Nothing stays open on the connection: the next transaction works.
        TqorTransaction next(Db());
        // Ids 101 to 104 avoid the existing parent 1 and leave 99 without a row for the refused
        // case.
        Exec(QStringLiteral("INSERT INTO tr_parent (id) VALUES (%1)").arg(100 + id));
        ASSERT_NO_THROW(next.Commit()) << c.name;
    }
}

TEST_P(WriteOnEngine, RecordedDataTablesTakeTheRepeatedAutumnHour)
{
    TqorSchema::Create(Db());
    // The loop below writes to ObjectDataUser_2026, so the table for that year has to exist first.
    TqorSchema::EnsureYearTable(Db(), 2026);
    for (const char* table : {"ObjectDataUser", "ObjectDataUser_2026", "ObjectDataUserC", "ObjectDataDetail"}) {
        const QString t = QString::fromLatin1(table);
        // An empty text means that both rows with the same object and time were accepted.
        EXPECT_EQ(InsertRepeatedHour(t), QString()) << table;
        EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE object_sn = 'SN1'").arg(t)).toInt(), 2) << table;
        EXPECT_TRUE(HasTimeIndex(t)) << table << ": reads by object and time need their index";
    }
    // This table names its time column dt and has idvar in place of value0, so InsertRepeatedHour
    // does not fit it. The two rows differ in value only, 0 and 1.
    for (int i = 0; i < 2; ++i)
        Exec(QStringLiteral("INSERT INTO objectdataservis (object_sn, dt, idvar, value) "
                            "VALUES ('SN1', '2026-10-25T02:30:00.000', 28673, %1)").arg(i));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM objectdataservis")).toInt(), 2);
}

// The old database is made by creating the current schema, taking parts of it back to their former
// shape and writing the former version number. Upgrade then has to bring it forward without losing
// rows. The upgrade tests below follow the same pattern, each with its own version.
TEST_P(WriteOnEngine, UpgradeDropsTheTimeKeyAndKeepsRowsAndIndexes)
{
    TqorSchema::Create(Db());
    TqorSchema::EnsureYearTable(Db(), 2025);
    const QStringList tables{QStringLiteral("ObjectDataUser"), QStringLiteral("ObjectDataUser_2025"),
                             QStringLiteral("ObjectDataUserC"), QStringLiteral("ObjectDataDetail")};
    for (const QString& t : tables) {
        CreateKeyedTable(t);
        Exec(QStringLiteral("INSERT INTO %1 (customer_id, object_sn, time_object, value0) "
                            "VALUES (1, 'OLD', '2025-10-26T02:15:00.000', 7.5)").arg(t));
        // The refusal proves that the old key is really in place. Without it, the successful
        // insert after the upgrade would show nothing.
        ASSERT_NE(InsertRepeatedHour(t), QString()) << t.toStdString() << ": the old key refuses the hour";
    }
    Exec(QStringLiteral("DROP TABLE objectdataservis"));
    Exec(QStringLiteral("CREATE TABLE objectdataservis (object_sn VARCHAR(30) NOT NULL, dt TIMESTAMP NOT NULL, "
                        "idvar INTEGER NOT NULL, value INTEGER, PRIMARY KEY (object_sn, idvar, dt))"));
    // Dropping the table removed its index as well, so it is made again by hand for the check that
    // Upgrade keeps it.
    Exec(QStringLiteral("CREATE INDEX ix_objectdataservis_time ON objectdataservis (object_sn, dt)"));
    // Version 3 had no logger list on locations and 32-bit element indexes.
    Exec(QStringLiteral("ALTER TABLE Location DROP COLUMN datalogger_ids"));
    // SQLite needs no step back here, because its INTEGER columns already take 64-bit values. On
    // PostgreSQL the USING cast is spelled out since text is not converted to a number implicitly.
    if (GetParam())
        Exec(QStringLiteral("ALTER TABLE Element ALTER COLUMN index_id TYPE INTEGER USING CAST(index_id AS INTEGER)"));
    // Clearing the table first leaves the inserted row as the sole version on record.
    Exec(QStringLiteral("DELETE FROM QOR_SchemaVersion"));
    Exec(QStringLiteral("INSERT INTO QOR_SchemaVersion (schema_version) VALUES (1)"));

    // Upgrade returns the version it found, not the one it reached, hence 1 here and kVersion on
    // the repeated call at the end.
    EXPECT_EQ(TqorSchema::Upgrade(Db()), 1);
    Exec(QStringLiteral("INSERT INTO Location (customer_id, name, datalogger_ids) VALUES (1, 'L', '4')"));
    // 10040123401 is above the 32-bit limit of 2147483647, so PostgreSQL would refuse it if the
    // column were still INTEGER.
    Exec(QStringLiteral("INSERT INTO Element (customer_id, element_id, index_id) VALUES (1, 1, 10040123401)"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT index_id FROM Element WHERE element_id = 1")).toLongLong(), 10040123401LL);
    EXPECT_EQ(TqorSchema::InstalledVersion(Db()), TqorSchema::kVersion);
    for (const QString& t : tables) {
        EXPECT_EQ(Scalar(QStringLiteral("SELECT value0 FROM %1 WHERE object_sn = 'OLD'").arg(t)).toDouble(), 7.5)
            << t.toStdString();
        // The refused attempt before the upgrade left a row at this very time, so with the key
        // still there even the first insert would fail.
        EXPECT_EQ(InsertRepeatedHour(t), QString()) << t.toStdString();
        EXPECT_TRUE(HasTimeIndex(t)) << t.toStdString();
        EXPECT_TRUE(TqorSqlDialect::PrimaryKeyColumns(Db(), t).isEmpty()) << t.toStdString();
    }
    bool servisIndex = false;
    // Joining the columns compares their number and order in one step, so an index on dt alone or
    // in reverse order does not count.
    for (const auto& ix : TqorSqlDialect::Indexes(Db(), QStringLiteral("objectdataservis")))
        servisIndex = servisIndex || ix.Columns.join(u',').toLower() == QLatin1String("object_sn,dt");
    EXPECT_TRUE(servisIndex) << "the table's own index survives";
    // A database already upgraded is left alone.
    EXPECT_EQ(TqorSchema::Upgrade(Db()), TqorSchema::kVersion);
}

TEST_P(WriteOnEngine, UpgradeMakesTheElementIndexAText)
{
    // Version 6 kept index_id as a number: an address text in it would be
    // refused (PostgreSQL) or read as the number 1002E1 (SQLite).
    TqorSchema::Create(Db());
    if (GetParam()) {
        // PostgreSQL can change the type in place, which keeps the table's indexes.
        Exec(QStringLiteral("ALTER TABLE Element ALTER COLUMN index_id TYPE BIGINT USING CAST(index_id AS BIGINT)"));
    } else {
        // SQLite has no ALTER for a column's type, so the table is dropped and made again with
        // only the columns this test needs. The index lost with it is created separately below.
        Exec(QStringLiteral("DROP TABLE Element"));
        Exec(QStringLiteral("CREATE TABLE Element (customer_id INTEGER NOT NULL, element_id INTEGER NOT NULL, "
                            "element_address VARCHAR(30), index_id BIGINT DEFAULT 0, PRIMARY KEY (customer_id, element_id))"));
        Exec(QStringLiteral("CREATE INDEX ix_element_address ON Element (customer_id, element_address)"));
    }
    Exec(QStringLiteral("INSERT INTO Element (customer_id, element_id, index_id) VALUES (1, 1, 10040123401)"));
    Exec(QStringLiteral("DELETE FROM QOR_SchemaVersion"));
    Exec(QStringLiteral("INSERT INTO QOR_SchemaVersion (schema_version) VALUES (6)"));
    EXPECT_EQ(TqorSchema::Upgrade(Db()), 6);
    // A numeric column on SQLite would read this text as 1002 * 10 = 10020, losing the leading
    // zeros and the letter. Getting back the same ten characters shows that the column now holds
    // text.
    Exec(QStringLiteral("INSERT INTO Element (customer_id, element_id, index_id) VALUES (1, 2, '001002E001')"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT index_id FROM Element WHERE element_id = 2")).toString(),
              QStringLiteral("001002E001"));
    // The number stored before the upgrade has to come out as its plain digits, without rounding
    // or an exponent.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT index_id FROM Element WHERE element_id = 1")).toString(),
              QStringLiteral("10040123401"));
    bool index = false;
    for (const auto& ix : TqorSqlDialect::Indexes(Db(), QStringLiteral("Element")))
        index = index || ix.Columns.join(u',').toLower() == QLatin1String("customer_id,element_address");
    // The index is demanded only on SQLite, where the branch above created it by hand. On
    // PostgreSQL the condition holds whatever the loop found.
    EXPECT_TRUE(index || GetParam()) << "the table's own index survives the rebuild";
}

TEST_P(WriteOnEngine, UpgradeGivesObjectsTheirEditorColumnTypes)
{
    if (!GetParam())
        return;  // SQLite keeps any value in any column
    TqorSchema::Create(Db());
    // USING NULL sets the two retyped columns to NULL instead of casting their texts to numbers.
    // The row that the upgrade has to convert is inserted only after this.
    Exec(QStringLiteral("ALTER TABLE object ALTER COLUMN responsible1 TYPE VARCHAR(100), "
                        "ALTER COLUMN responsible2 TYPE VARCHAR(100), ALTER COLUMN text_alarm TYPE VARCHAR(250), "
                        "ALTER COLUMN difference TYPE DOUBLE PRECISION USING NULL, "
                        "ALTER COLUMN aggregates_rotation TYPE INTEGER USING NULL"));
    // One row covers both outcomes for the responsible users: '12' can become the number 12, while
    // a name cannot and must become NULL.
    Exec(QStringLiteral("INSERT INTO object (customer_id, object_id, responsible1, responsible2, difference, "
                        "aggregates_rotation) VALUES (1, 1, '12', 'Novák', 1.5, 3)"));
    Exec(QStringLiteral("DELETE FROM QOR_SchemaVersion"));
    Exec(QStringLiteral("INSERT INTO QOR_SchemaVersion (schema_version) VALUES (3)"));

    EXPECT_EQ(TqorSchema::Upgrade(Db()), 3);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT responsible1 FROM object")).toInt(), 12);
    EXPECT_TRUE(Scalar(QStringLiteral("SELECT responsible2 FROM object")).isNull()) << "a name is no user id";
    // Both numeric columns turn into texts, and their old values must read as they were written,
    // 1.5 and 3.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT difference FROM object")).toString(), QStringLiteral("1.5"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT aggregates_rotation FROM object")).toString(), QStringLiteral("3"));
    // Each value would be refused by the old types: 1024 characters exceed VARCHAR(250), and
    // neither '1,5 K' nor 'A/3' is a number. The UPDATE succeeds only if all three columns were
    // changed.
    Exec(QStringLiteral("UPDATE object SET text_alarm = '%1', difference = '1,5 K', aggregates_rotation = 'A/3'")
             .arg(QString(1024, QLatin1Char('x'))));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT LENGTH(text_alarm) FROM object")).toInt(), 1024);
}

TEST_P(WriteOnEngine, UpgradeWidensTheLaboratoryTexts)
{
    if (!GetParam())
        return;  // SQLite keeps any length
    TqorSchema::Create(Db());
    // PostgreSQL refuses a text longer than its column instead of cutting it, so with this limit
    // of 20 the inserts of 50 and 100 characters below would fail.
    Exec(QStringLiteral("ALTER TABLE cv_order ALTER COLUMN dept_street TYPE VARCHAR(20)"));
    Exec(QStringLiteral("ALTER TABLE cv_element_point ALTER COLUMN etalon_ref_number TYPE VARCHAR(20)"));
    Exec(QStringLiteral("DELETE FROM QOR_SchemaVersion"));
    Exec(QStringLiteral("INSERT INTO QOR_SchemaVersion (schema_version) VALUES (9)"));
    EXPECT_EQ(TqorSchema::Upgrade(Db()), 9);
    // An address-book street (50) and a standard's name as its reference number.
    Exec(QStringLiteral("INSERT INTO cv_order (order_id, dept_street) VALUES (1, '%1')").arg(QString(50, u's')));
    Exec(QStringLiteral("INSERT INTO cv_element_point (object_number, cv_set_id, calibration_point_id, "
                        "sensor_element_id, etalon_ref_number) VALUES ('123456', 1, 1, 1, '%1')")
             .arg(QString(100, u'r')));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT LENGTH(dept_street) FROM cv_order")).toInt(), 50);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT LENGTH(etalon_ref_number) FROM cv_element_point")).toInt(), 100);
}

TEST_P(WriteOnEngine, UpgradeGivesValidationChartRowsAnIndexInTimeOrder)
{
    TqorSchema::Create(Db());
    // Puts the three-column index of the old version in place of the current one under the same
    // name. The name is quoted because KEY is an SQL keyword.
    Exec(QStringLiteral("DROP INDEX \"key\""));
    Exec(QStringLiteral("CREATE INDEX \"key\" ON cv_validation_chart_data (object_number, set_id, chart_id)"));
    Exec(QStringLiteral("INSERT INTO cv_validation_chart_data (object_number, set_id, chart_id, time_datalogger, p0) "
                        "VALUES ('123456', 1, 1, '2024-06-01T08:00:00.000', 1.5)"));
    Exec(QStringLiteral("DELETE FROM QOR_SchemaVersion"));
    Exec(QStringLiteral("INSERT INTO QOR_SchemaVersion (schema_version) VALUES (11)"));
    EXPECT_EQ(TqorSchema::Upgrade(Db()), 11);
    QList<QStringList> indexes;
    for (const auto& ix : TqorSqlDialect::Indexes(Db(), QStringLiteral("cv_validation_chart_data"))) {
        QStringList columns;
        for (const QString& c : ix.Columns)
            columns << c.toLower();
        indexes << columns;
    }
    // Comparing the whole list demands that this index is the only one reported, so the old one
    // must be gone. The first three columns select a chart, time_datalogger orders its rows, and
    // data_id settles the order of rows with equal times.
    EXPECT_EQ(indexes, (QList<QStringList>{{QStringLiteral("object_number"), QStringLiteral("set_id"),
                                            QStringLiteral("chart_id"), QStringLiteral("time_datalogger"),
                                            QStringLiteral("data_id")}}));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT p0 FROM cv_validation_chart_data")).toDouble(), 1.5);
    EXPECT_EQ(TqorSchema::InstalledVersion(Db()), TqorSchema::kVersion);
}

TEST_P(WriteOnEngine, SixtyFourBitIntegersAreReadWhole)
{
    // SQLite's INTEGER holds 64 bits; PostgreSQL's needs BIGINT for them.
    Exec(QStringLiteral("CREATE TABLE tr_big (id INTEGER, small INTEGER, big BIGINT)"));
    // Cut to 32 bits, 5000000000 would read as 705032704, so a narrowing anywhere on the way shows
    // up in the comparison.
    const qint64 big = 5000000000LL;
    QSqlQuery q(Db());
    q.prepare(QStringLiteral("INSERT INTO tr_big (id, small, big) VALUES (1, -7, :b)"));
    q.bindValue(QStringLiteral(":b"), big);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    // Only SQLite stores such a value in a column declared INTEGER. PostgreSQL would refuse it, so
    // it has one row here and SQLite two.
    if (!GetParam())
        Exec(QStringLiteral("INSERT INTO tr_big (id, small, big) VALUES (2, 5000000000, -5000000000)"));
    TqorDataSet ds;
    ds.SetConnectionName(FName);
    ds.SetSql(QStringLiteral("SELECT id, small, big FROM tr_big ORDER BY id"));
    ds.Open();
    ASSERT_GE(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("big")).AsLargeInt(), big);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("small")).AsInteger(), -7);
    // A value that fits stays a plain int. On SQLite the same column also holds 5000000000 in the
    // next row, so the type cannot be chosen from the column's declaration alone.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("small")).Value().typeId(), QMetaType::Int);
    if (!GetParam()) {
        ds.Next();
        EXPECT_EQ(ds.FieldByName(QStringLiteral("small")).AsLargeInt(), big) << "an INTEGER column is not cut to int";
        EXPECT_EQ(ds.FieldByName(QStringLiteral("big")).AsLargeInt(), -big);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, WriteOnEngine, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

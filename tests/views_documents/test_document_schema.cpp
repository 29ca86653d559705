// A customer database of the previous version keeps its documents through
// the upgrade: type, state and author become texts, and a document may hold
// several items.
#include "core/db/u_dataset.h"
#include "core/db/u_schema.h"
#include "fixtures/pg_fixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Takes a database back to an older shape and checks that the schema upgrade brings it forward
// without losing rows. The test first creates the current schema, then replaces the two document
// tables with their old definitions, fills them and records version 6, so that the upgrade finds
// real old data. After it the old values are read back as text, and new rows are written that the
// old tables would not have held. Each run uses a fresh database, a file or a PostgreSQL test
// database chosen by the parameter.
class DocumentSchema : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Qt keeps connections in one list by name, so a random name stops runs from replacing
        // each other's connection.
        FConn = QStringLiteral("docschema_%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        if (GetParam()) {
            TAVRIN_REQUIRE_PG(server);
            FPg = std::make_unique<TqorPgTestDatabase>(server, QStringLiteral("tavrin_docschema"));
            ASSERT_TRUE(FPg->Ok());
            FDb = FPg->Connect(FConn);
        } else {
            FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConn);
            FDb.setDatabaseName(FDir.filePath(QStringLiteral("d.db")));
            ASSERT_TRUE(FDb.open());
        }
    }
    void TearDown() override
    {
        // The order matters: Qt wants no QSqlDatabase copy left when a connection is removed, so
        // the member is emptied first. The PostgreSQL test database goes last, once nothing is
        // connected to it.
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FConn);
        FPg.reset();
    }
    void Exec(const QString& sql)
    {
        // ASSERT_TRUE leaves only this helper; the calling test goes on with the failure recorded.
        QSqlQuery q(FDb);
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " " << sql.toStdString();
    }
    QVariant Scalar(const QString& sql)
    {
        QSqlQuery q(FDb);
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        // A result without rows gives a null QVariant, which later reads as 0 or an empty text.
        return q.next() ? q.value(0) : QVariant();
    }
    QTemporaryDir FDir;
    std::unique_ptr<TqorPgTestDatabase> FPg;
    QString FConn;
    QSqlDatabase FDb;
};

TEST_P(DocumentSchema, UpgradeKeepsDocumentsAndItems)
{
    // A default-constructed QSqlDatabase is not open, so a SetUp that ended before connecting
    // stops the test here.
    if (!FDb.isOpen())
        return;
    TqorSchema::Create(FDb);
    Exec(QStringLiteral("DROP TABLE Document"));
    Exec(QStringLiteral("DROP TABLE Documentdetail"));
    Exec(QStringLiteral("CREATE TABLE Document (guid VARCHAR(40) NOT NULL PRIMARY KEY, customer_id INTEGER, object_id "
                        "INTEGER, object_sn VARCHAR(30), document_type INTEGER DEFAULT 0, name VARCHAR(250), file_name "
                        "VARCHAR(250), data %1, state INTEGER DEFAULT 0, created TIMESTAMP, createdby INTEGER, valid_from "
                        "TIMESTAMP, xmlcfg TEXT)")
             .arg(GetParam() ? QStringLiteral("BYTEA") : QStringLiteral("BLOB")));
    Exec(QStringLiteral("CREATE INDEX ix_document_object ON Document (customer_id, object_sn)"));
    Exec(QStringLiteral("CREATE TABLE Documentdetail (guid VARCHAR(40) NOT NULL PRIMARY KEY, item_guid VARCHAR(40), name "
                        "VARCHAR(250), count DOUBLE PRECISION, priceperunit DOUBLE PRECISION, price DOUBLE PRECISION, value "
                        "DOUBLE PRECISION, flag1 INTEGER, flag4 INTEGER, xmlcfg TEXT)"));
    Exec(QStringLiteral("CREATE INDEX ix_documentdetail_item ON Documentdetail (item_guid)"));
    Exec(QStringLiteral("INSERT INTO Document (guid, customer_id, object_sn, document_type, state, createdby, xmlcfg) "
                        "VALUES ('{A}', 1, '100321', 2, 1, 7, '<QORDocument/>')"));
    Exec(QStringLiteral("INSERT INTO Documentdetail (guid, item_guid, name, flag1) VALUES ('{I1}', '{A}', 'snímač', 3)"));
    Exec(QStringLiteral("DELETE FROM QOR_SchemaVersion"));
    Exec(QStringLiteral("INSERT INTO QOR_SchemaVersion (schema_version) VALUES (6)"));

    // Upgrade is expected to return 6, the number stored just before; the version reached is
    // checked through InstalledVersion.
    EXPECT_EQ(TqorSchema::Upgrade(FDb), 6);
    EXPECT_EQ(TqorSchema::InstalledVersion(FDb), TqorSchema::kVersion);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT document_type FROM Document WHERE guid = '{A}'")).toString().toStdString(), "2");
    EXPECT_EQ(Scalar(QStringLiteral("SELECT createdby FROM Document")).toString().toStdString(), "7");
    EXPECT_EQ(Scalar(QStringLiteral("SELECT xmlcfg FROM Document")).toString().toStdString(), "<QORDocument/>");
    // PostgreSQL would refuse these words in INTEGER columns, so there the UPDATE proves that the
    // columns became texts. SQLite's type affinity would take them either way.
    Exec(QString::fromUtf8("UPDATE Document SET document_type = 'Servis', state = 'Zadáno', createdby = 'Jana Nováková'"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT flag1 FROM Documentdetail")).toString().toStdString(), "3");
    // Several items of one document.
    Exec(QStringLiteral("INSERT INTO Documentdetail (item_guid, guid, name, flag1) VALUES ('{I2}', '{D}', 'a', 'servis')"));
    // In the old table guid was the primary key, so a second row with '{D}' would have been
    // refused. Here guid is shared and item_guid tells the rows apart.
    Exec(QStringLiteral("INSERT INTO Documentdetail (item_guid, guid, name, flag1) VALUES ('{I3}', '{D}', 'b', 'servis')"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Documentdetail WHERE guid = '{D}'")).toInt(), 2);
    // And the trip orders' table is there.
    Exec(QStringLiteral("INSERT INTO PELX_PRIKAZ_JIZDY_BACKUP (prikaz_jizdy, arli_ok) VALUES (12345678901, 'K1')"));
}

INSTANTIATE_TEST_SUITE_P(Engines, DocumentSchema, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "PostgreSQL" : "SQLite"; });

}  // namespace

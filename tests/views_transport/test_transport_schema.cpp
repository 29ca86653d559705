// A customer database of the previous version gains the older trip orders,
// drivers, the protocol archive and the message columns through the upgrade,
// keeping its messages.
#include "fixtures/transport_fixture.h"

#include <QSqlRecord>

// Takes the fixture database back to schema version 8, runs the upgrade and checks the result on
// SQLite and PostgreSQL. The order matters: tables are dropped or rebuilt in their old shape
// first, then the version row is set, and only then does Upgrade run. The last part writes to the
// upgraded archive to see that it numbers its rows.
class TransportSchema : public TqorTransportDbTest {};

TEST_P(TransportSchema, UpgradeAddsTheProtocolTables)
{
    if (!Ready())
        return;
    for (const char* t : {"PELX_PRIKAZ_JIZDY_BACKUP2", "pelx_ridic", "PELX_StorageProtocol_detail", "PELX_StorageProtocol"})
        Ddl(QStringLiteral("DROP TABLE %1").arg(QString::fromLatin1(t)));
    Ddl(QStringLiteral("DROP TABLE QORD_MESSAGE"));
    // The old shape lacks destination, message, reply and status, the four columns looked for
    // after the upgrade.
    Ddl(QStringLiteral("CREATE TABLE QORD_MESSAGE (id INTEGER, message_id INTEGER, source VARCHAR(30), barcode "
                        "VARCHAR(100), message_type INTEGER, send TIMESTAMP)"));
    Exec(QStringLiteral("INSERT INTO QORD_MESSAGE (id, source, barcode, message_type) VALUES (1, 'B1', 'PKJ:1', 1)"));
    // Clearing the table first leaves 8 as the single recorded version.
    Exec(QStringLiteral("DELETE FROM QOR_SchemaVersion"));
    Exec(QStringLiteral("INSERT INTO QOR_SchemaVersion (schema_version) VALUES (8)"));

    // The expected result is the version found at the start, 8, while the version reached is read
    // back separately.
    EXPECT_EQ(TqorSchema::Upgrade(FDb), 8);
    EXPECT_EQ(TqorSchema::InstalledVersion(FDb), TqorSchema::kVersion);
    for (const char* t : {"PELX_PRIKAZ_JIZDY_BACKUP2", "pelx_ridic", "PELX_StorageProtocol", "PELX_StorageProtocol_detail"})
        EXPECT_TRUE(TqorSqlDialect::TableExists(FDb, QString::fromLatin1(t))) << t;
    // The name is looked up as the engine's catalogue holds it, since PostgreSQL folds unquoted
    // names to lower case.
    const QSqlRecord r = FDb.record(TqorSqlDialect::CatalogueTableName(FDb, QStringLiteral("QORD_MESSAGE")));
    for (const char* c : {"destination", "message", "reply", "status"})
        EXPECT_GE(r.indexOf(QString::fromLatin1(c)), 0) << c;
    QSqlQuery q(FDb);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT barcode FROM QORD_MESSAGE")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("PKJ:1"));
    // The archive gives its own numbers.
    Exec(QStringLiteral("INSERT INTO PELX_StorageProtocol (PKJ, ozn_dok, rok) VALUES ('1', 5, 2021)"));
    Exec(QStringLiteral("INSERT INTO PELX_StorageProtocol (PKJ, ozn_dok, rok) VALUES ('2', 6, 2021)"));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT MIN(id), MAX(id) FROM PELX_StorageProtocol")) && q.next());
    // Neither insert gives an id. Missing ids would both read as 0 and a repeated id would make
    // MIN equal MAX, so the strict comparison fails in both cases.
    EXPECT_LT(q.value(0).toInt(), q.value(1).toInt());
}

INSTANTIATE_TEST_SUITE_P(Engines, TransportSchema, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

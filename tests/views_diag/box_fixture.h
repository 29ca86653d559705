/*
 * Gives each test a fresh database with the full schema and writes box rows into it. The test
 * parameter picks the engine: true for PostgreSQL, false for SQLite in a temporary directory.
 * SetUp opens the connection, creates the schema and only then sets FReady; a derived fixture or
 * test should ask Ready() before using the database. The writing helpers all go through Exec,
 * which turns an exception into a test failure that shows the SQL.
 */
#pragma once
// A small box database for the diagnostics tests: the schema on SQLite (a
// temporary file) or on the PostgreSQL test server, and helpers that write
// recorded rows, service rows and GPS fixes of boxes at wall-clock times.

#include "core/db/u_dataset.h"
#include "core/db/u_schema.h"
#include "fixtures/pg_fixture.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

class TqorBoxDbTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Qt keeps connections by name for the whole program, so a random name keeps tests from
        // replacing each other's.
        FConn = QStringLiteral("box_%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        if (GetParam()) {
            const auto server = RequirePgTestServer();
            // Without a server SetUp ends here and FReady stays false.
            if (!server)
                return;
            FPg = std::make_unique<TqorPgTestDatabase>(*server, QStringLiteral("tavrin_box"));
            ASSERT_TRUE(FPg->Ok()) << FPg->Error().toStdString();
            FDb = FPg->Connect(FConn);
        } else {
            FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConn);
            FDb.setDatabaseName(FDir.filePath(QStringLiteral("box.db")));
            ASSERT_TRUE(FDb.open());
        }
        ASSERT_NO_THROW(TqorSchema::Create(FDb));
        FReady = true;
    }
    void TearDown() override
    {
        // Qt wants no copy of the connection left when it is removed, so the member is emptied
        // first. The PostgreSQL test database is let go last, once nothing here is connected to
        // it.
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FConn);
        FPg.reset();
    }
    bool Ready() const { return FReady && !HasFatalFailure() && !IsSkipped(); }

    // Reads an ISO text without a zone as local time, such as 2024-02-01T08:00:00.
    static QDateTime At(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

    void Exec(const QString& sql, const TqorParams& p = {})
    {
        QSqlQuery q(FDb);
        ASSERT_NO_THROW(TqorDataSet::ExecQuery(q, sql, p)) << sql.toStdString();
    }
    // A recorded row of a box: value0 (NaN: null) and value1.
    void Data(const QString& sn, const char* time, double v0, double v1 = 0)
    {
        Exec(QStringLiteral("INSERT INTO ObjectDataUser (object_sn, time_object, value0, state0, value1, state1) "
                            "VALUES (:sn, :t, :v0, 1, :v1, 1)"),
             {{QStringLiteral("sn"), sn},
              {QStringLiteral("t"), At(time)},
              {QStringLiteral("v0"), std::isnan(v0) ? QVariant() : QVariant(v0)},
              {QStringLiteral("v1"), v1}});
    }
    void Service(const QString& sn, const char* time, int idvar, int value)
    {
        Exec(QStringLiteral("INSERT INTO objectdataservis (object_sn, dt, idvar, value) VALUES (:sn, :t, :i, :v)"),
             {{QStringLiteral("sn"), sn}, {QStringLiteral("t"), At(time)}, {QStringLiteral("i"), idvar},
              {QStringLiteral("v"), value}});
    }
    void Gps(const QString& sn, const char* time, double lat = 50.0, double lon = 14.0)
    {
        Exec(QStringLiteral("INSERT INTO QorObjectGPS (object_sn, dt, latitude, longitude) VALUES (:sn, :t, :la, :lo)"),
             {{QStringLiteral("sn"), sn}, {QStringLiteral("t"), At(time)}, {QStringLiteral("la"), lat},
              {QStringLiteral("lo"), lon}});
    }

    QTemporaryDir FDir;
    std::unique_ptr<TqorPgTestDatabase> FPg;
    QString FConn;
    QSqlDatabase FDb;
    bool FReady = false;
};

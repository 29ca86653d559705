#pragma once
// A fresh database per test on either engine: an SQLite file in a temporary
// folder, or a new database on the test PostgreSQL server (dropped again at
// the end). Without the server's environment (TAVRIN_TEST_PG_*) PostgreSQL
// tests are skipped on a developer machine and fail in CI.

#include "fixtures/pg_fixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

#include <gtest/gtest.h>

enum class TRowsEngine { SQLite, PostgreSQL };

inline std::string RowsEngineName(const ::testing::TestParamInfo<TRowsEngine>& info)
{
    return info.param == TRowsEngine::SQLite ? "SQLite" : "PostgreSQL";
}

class RowsDbFixture : public ::testing::TestWithParam<TRowsEngine> {
protected:
    void SetUp() override
    {
        m_conn = QStringLiteral("rows_") + QUuid::createUuid().toString(QUuid::Id128);
        if (GetParam() == TRowsEngine::SQLite) {
            ASSERT_TRUE(m_dir.isValid());
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_conn);
            db.setDatabaseName(m_dir.filePath(QStringLiteral("rows.sqlite")));
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            return;
        }
        const auto server = RequirePgTestServer();
        if (!server)
            return;
        m_pgDb = std::make_unique<TqorPgTestDatabase>(*server, QStringLiteral("tavrin_rows"));
        ASSERT_TRUE(m_pgDb->Ok()) << m_pgDb->Error().toStdString();
        QSqlDatabase db = m_pgDb->Connect(m_conn);
        ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
    }

    void TearDown() override
    {
        if (QSqlDatabase::contains(m_conn)) {
            QSqlDatabase::database(m_conn, false).close();
            QSqlDatabase::removeDatabase(m_conn);
        }
        m_pgDb.reset();
    }

    QSqlDatabase Db() const { return QSqlDatabase::database(m_conn, false); }
    const QString& ConnectionName() const { return m_conn; }
    bool IsPg() const { return GetParam() == TRowsEngine::PostgreSQL; }

    void Exec(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(Db());
        if (values.isEmpty()) {
            ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " | " << sql.toStdString();
            return;
        }
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString() << " | " << sql.toStdString();
        for (const QVariant& v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << " | " << sql.toStdString();
    }

    // First column of the first row; an invalid variant when there is no row.
    QVariant Scalar(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(Db());
        EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant& v : values)
            q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString() << " | " << sql.toStdString();
        return q.next() ? q.value(0) : QVariant();
    }

private:
    QTemporaryDir m_dir;
    QString m_conn;
    std::unique_ptr<TqorPgTestDatabase> m_pgDb;
};

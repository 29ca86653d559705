#pragma once
// A fresh database per test on either engine: an SQLite file in a temporary
// folder, or a new database on the test PostgreSQL server (dropped again at
// the end). PostgreSQL tests are skipped only when the server's environment
// (TAVRIN_TEST_PG_*) is not set.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>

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
        if (qEnvironmentVariableIsEmpty("TAVRIN_TEST_PG_HOST"))
            GTEST_SKIP() << "TAVRIN_TEST_PG_HOST is not set";
        m_pgName = QStringLiteral("rows_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        {
            QSqlDatabase admin = PgConnection(m_conn + QStringLiteral("_admin"), QStringLiteral("postgres"));
            ASSERT_TRUE(admin.open()) << admin.lastError().text().toStdString();
            QSqlQuery q(admin);
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE DATABASE %1").arg(m_pgName)))
                << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(m_conn + QStringLiteral("_admin"));
        QSqlDatabase db = PgConnection(m_conn, m_pgName);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    }

    void TearDown() override
    {
        if (QSqlDatabase::contains(m_conn)) {
            QSqlDatabase::database(m_conn, false).close();
            QSqlDatabase::removeDatabase(m_conn);
        }
        if (!m_pgName.isEmpty()) {
            {
                QSqlDatabase admin = PgConnection(m_conn + QStringLiteral("_admin"), QStringLiteral("postgres"));
                if (admin.open())
                    QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_pgName));
            }
            QSqlDatabase::removeDatabase(m_conn + QStringLiteral("_admin"));
        }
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
    static QSqlDatabase PgConnection(const QString& name, const QString& database)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(qEnvironmentVariable("TAVRIN_TEST_PG_HOST"));
        db.setPort(qEnvironmentVariableIntValue("TAVRIN_TEST_PG_PORT"));
        db.setUserName(qEnvironmentVariable("TAVRIN_TEST_PG_USER"));
        db.setPassword(qEnvironmentVariable("TAVRIN_TEST_PG_PASSWORD"));
        db.setDatabaseName(database);
        return db;
    }

    QTemporaryDir m_dir;
    QString m_conn;
    QString m_pgName;
};

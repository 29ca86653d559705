/*
 * Gives the data tests one database that both sides use. SetUp registers a Qt connection under a
 * random name, creates the schema through it and builds the module together with two customers
 * that return this same name, so rows written by Exec are the rows the module selects. Tests
 * derive from DataDbFixture, take the engine from the test parameter and make a customer current
 * themselves. TearDown undoes this in reverse: module, connection, PostgreSQL database.
 */
#pragma once
// A fresh customer database per test on either engine (SQLite file or a new
// PostgreSQL database) with the full schema, a main data module and a
// current customer over it. Messages of the module are collected instead of shown.

#include "core/data/dm_main.h"
#include "core/data/u_password.h"
#include "core/db/u_schema.h"
#include "core/model/u_qor_location_base.h"
#include "core/util/u_general_utils.h"
#include "fixtures/pg_fixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

enum class TDataEngine { SQLite, PostgreSQL };

inline std::string DataEngineName(const ::testing::TestParamInfo<TDataEngine>& info)
{
    return info.param == TDataEngine::SQLite ? "SQLite" : "PostgreSQL";
}

// A location standing for the model's location class.
class TTestLocation : public TqorLocationBase {
public:
    TTestLocation(int id, QString name) : FId(id), FName(std::move(name)) {}
    int LocationId() const override { return FId; }
    QString LocationName() const override { return FName; }

private:
    int FId;
    QString FName;
};

// Locations and Dataloggers are plain pointers that this class never deletes, so whatever a test
// puts there has to outlive their use.
class TTestCustomer : public IqorActualCustomer {
public:
    TTestCustomer(int id, QString connection) : FId(id), FConnection(std::move(connection)) {}
    int CustomerId() const override { return FId; }
    QString CustomerName() const override { return QStringLiteral("Zákazník %1").arg(FId); }
    QString DatabaseName() const override { return QStringLiteral("db%1").arg(FId); }
    QString RemoteConnectionName() const override { return FConnection; }
    int ClientId() const override { return 7; }
    int UserID() const override { return FUserId; }
    void SetUserID(int userId) override { FUserId = userId; }
    QString UserFullname() const override { return FUserName; }
    void SetUserFullname(const QString& n) override { FUserName = n; }
    std::vector<TqorLocationBase*> LocationList() const override { return Locations; }
    std::vector<TqorDatalogger*> DataloggerList() const override { return Dataloggers; }

    std::vector<TqorLocationBase*> Locations;
    std::vector<TqorDatalogger*> Dataloggers;
    int FUserId = 0;

private:
    int FId;
    QString FConnection;
    QString FUserName;
};

struct TShownMessage {
    QString Text;
    TMessageDialogType Type;
};

class DataDbFixture : public ::testing::TestWithParam<TDataEngine> {
protected:
    void SetUp() override
    {
        // Qt keeps connections in one global registry by name, and adding a name twice replaces
        // the earlier connection. A random name per test avoids that.
        m_conn = QStringLiteral("data_") + QUuid::createUuid().toString(QUuid::Id128);
        if (GetParam() == TDataEngine::SQLite) {
            ASSERT_TRUE(m_dir.isValid());
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_conn);
            db.setDatabaseName(m_dir.filePath(QStringLiteral("data.sqlite")));
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        } else {
            const auto server = RequirePgTestServer();
            // Without a server, dm and both customers stay null, so a derived SetUp has to check
            // for this before touching them.
            if (!server)
                return;
            m_pgDb = std::make_unique<TqorPgTestDatabase>(*server, QStringLiteral("tavrin_data"));
            ASSERT_TRUE(m_pgDb->Ok()) << m_pgDb->Error().toStdString();
            QSqlDatabase db = m_pgDb->Connect(m_conn);
            ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
        }
        ASSERT_NO_THROW(TqorSchema::Create(Db()));
        dm = std::make_unique<TMainDataModule>();
        // The lambda writes into Messages, which is declared after dm and so would be destroyed
        // before it. TearDown therefore resets dm explicitly.
        dm->ShowMessage = [this](const QString& text, TMessageDialogType type, TMessageButtons, int) {
            Messages.push_back({text, type});
            return NextAnswer;
        };
        // Both customers share one database, so rows of customer 2 can test that a query for
        // customer 1 leaves them out.
        customerA = std::make_unique<TTestCustomer>(1, m_conn);
        customerB = std::make_unique<TTestCustomer>(2, m_conn);
    }

    void TearDown() override
    {
        dm.reset();
        // TearDown also runs after a skipped or failed SetUp, when the connection may never have
        // been added.
        if (QSqlDatabase::contains(m_conn)) {
            // Passing false returns the handle without opening a closed connection again.
            QSqlDatabase::database(m_conn, false).close();
            QSqlDatabase::removeDatabase(m_conn);
        }
        m_pgDb.reset();
    }

    QSqlDatabase Db() const { return QSqlDatabase::database(m_conn, false); }

    void Exec(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(Db());
        // Without values the text runs unprepared. With values, each one is bound to the next ? in
        // order. A failed ASSERT leaves only this helper; the calling test goes on, already marked
        // as failed.
        if (values.isEmpty()) {
            ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " | " << sql.toStdString();
            return;
        }
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant& v : values)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << " | " << sql.toStdString();
    }

    QVariant Scalar(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(Db());
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        // A failed query and an empty result both give an invalid QVariant, which reads as 0 or as
        // an empty string.
        if (!q.exec() || !q.next())
            return QVariant();
        return q.value(0);
    }

    void AddUser(int userId, int customerId, const QString& first, const QString& last, const QString& password,
                 int level, bool active = true, bool onlyContact = false, const QString& xml = QString())
    {
        // Both titles are fixed empty strings, so eleven columns need only nine values. An empty
        // password or xml is stored as NULL. The password goes in as given, so callers pass the
        // check value, not the typed text.
        Exec(QStringLiteral("INSERT INTO nUSERS (user_id, customer_id, first_name, last_name, title1, title2, "
                            "password, level, active, only_contact, xmlcfg) VALUES (?, ?, ?, ?, '', '', ?, ?, ?, ?, ?)"),
             {userId, customerId, first, last, password.isEmpty() ? QVariant() : QVariant(password), level,
              active, onlyContact, xml.isEmpty() ? QVariant() : QVariant(xml)});
    }

    // Logs in by password through the module's own verification, as the
    // login dialog does.
    void LoginAs(const QString& password, bool permanent)
    {
        // Stands in for the dialog: it hands back the permanent choice through checked and the
        // result of VerifyLogin as its own result. It stays installed after the call, with its
        // copy of the password.
        dm->RunLoginDialog = [this, password, permanent](bool, bool& checked) {
            checked = permanent;
            return dm->VerifyLogin(password);
        };
        dm->aLoginUserExecute();
    }

    std::unique_ptr<TMainDataModule> dm;
    std::unique_ptr<TTestCustomer> customerA, customerB;
    std::vector<TShownMessage> Messages;
    int NextAnswer = mrOk;

private:
    QTemporaryDir m_dir;
    QString m_conn;
    std::unique_ptr<TqorPgTestDatabase> m_pgDb;
};

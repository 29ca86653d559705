#pragma once
// Shared pieces of the database layer tests: a configuration, a splash that
// records its rows, the application log captured in a temporary folder, and
// customer databases on either engine.

#include "core/base/u_interface.h"
#include "core/base/u_logging.h"
#include "core/db/u_db_connection.h"
#include "core/db/u_schema.h"
#include "fixtures/pg_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>
#include <vector>

class TestConfig : public IConfigFile {
public:
    QString Storage;
    QList<RCustomerInfo> Entries;
    QString GetTempStorage() const override { return Storage; }
    int GetCustomersCount() const override { return static_cast<int>(Entries.size()); }
    RCustomerInfo GetCustomerInfo(int i) const override { return Entries.at(i); }
    bool GetAdministrativa() const override { return false; }

    static RCustomerInfo Entry(const QString& server, int port, const QString& database, int customerId = 1)
    {
        RCustomerInfo ci;
        ci.customer_id = customerId;
        ci.client_id = 1;
        ci.server_name_cfg = server;
        QString unf = server;
        unf.replace(u'.', u'_').replace(u'-', u'_');
        ci.server_name_unf = QStringLiteral("qor_") + unf;
        ci.server_port = port;
        ci.database_name = database;
        return ci;
    }
};

class RecordingGui : public IGuiInfo {
public:
    QStringList Rows;
    QStringList Results;
    int AddMessage(const QString& aText) override
    {
        Rows << aText;
        Results << QString();
        return static_cast<int>(Rows.size()) - 1;
    }
    void AddResult(const QString& aText, int aIdx) override
    {
        const int i = aIdx < 0 ? static_cast<int>(Rows.size()) - 1 : aIdx;
        if (i >= 0 && i < Results.size())
            Results[i] = aText;
    }
    void RefreshInfo() override {}
};

// Installs an application log in a temporary folder for the test's lifetime.
class LogCapture {
public:
    LogCapture()
    {
        FLog = std::make_unique<TqorLogging>(FDir.path(), QStringLiteral("test"));
        FLog->Start();
        ApplicationLog.store(FLog.get());
    }
    ~LogCapture()
    {
        ApplicationLog.store(nullptr);
        FLog->StopThread();
    }
    QString Text(bool error = false) const
    {
        QFile f(error ? FLog->filePathError() : FLog->filePathState());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll());
    }
    int Count(const QString& text, bool error = false) const { return static_cast<int>(Text(error).count(text)); }
    // Waits (generously) until the text has appeared n times.
    bool WaitFor(const QString& text, int n = 1, int timeoutMs = 60000, bool error = false) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            if (Count(text, error) >= n)
                return true;
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        return false;
    }

private:
    QTemporaryDir FDir;
    std::unique_ptr<TqorLogging> FLog;
};

// Polls a condition with a generous deadline.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (done())
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return done();
}

// Runs LoadData once the cache thread is idle, again when it was skipped
// because a pass began in between (a Signal left pending by a wait for
// passes starts one more). Lines are written in the order queued, so a
// written marker means every line queued before it is in the file.
template <class Db>
::testing::AssertionResult LoadDataWhenIdle(Db& db, const LogCapture& log)
{
    const QString skipped = QStringLiteral("MainThread.UpdateInProgress = 1");
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!WaitUntil([&] { return !db.MainThread()->UpdateInProgress(); }))
            return ::testing::AssertionFailure() << "the cache thread stays busy";
        const QString markBefore = QStringLiteral("marker: before load %1").arg(attempt);
        AppLog(markBefore);
        if (!log.WaitFor(markBefore))
            return ::testing::AssertionFailure() << "log not written";
        const int skipsBefore = log.Count(skipped);
        db.LoadData();
        const QString markAfter = QStringLiteral("marker: after load %1").arg(attempt);
        AppLog(markAfter);
        if (!log.WaitFor(markAfter))
            return ::testing::AssertionFailure() << "log not written";
        if (log.Count(skipped) == skipsBefore)
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "LoadData skipped 20 times";
}


// Creates the schema in a database reached by a temporary Qt connection.
inline QString CreateSchemaIn(const std::function<QSqlDatabase(const QString&)>& connect)
{
    static int counter = 0;
    const QString name = QStringLiteral("schema_setup_%1").arg(++counter);
    QString error;
    {
        QSqlDatabase db = connect(name);
        if (!db.isOpen()) {
            error = QStringLiteral("cannot connect");
        } else {
            try {
                TqorSchema::Create(db);
            } catch (const EqorError& e) {
                error = e.Message();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

// Runs statements on a database reached by a temporary Qt connection.
inline QString ExecIn(const std::function<QSqlDatabase(const QString&)>& connect, const QStringList& statements)
{
    static int counter = 0;
    const QString name = QStringLiteral("exec_setup_%1").arg(++counter);
    QString error;
    {
        QSqlDatabase db = connect(name);
        for (const QString& s : statements) {
            QSqlQuery q(db);
            if (!q.exec(s)) {
                error = q.lastError().text();
                break;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

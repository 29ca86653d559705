// The main data module's service API exchanges through the communication
// layer's multipart post, against a local stand-in of the service that
// records every request and answers from a script, on both engines.

#include "comm/u_http_mail.h"
#include "comm_test_support.h"
#include "core/base/u_logging.h"
#include "core/db/u_sql_dialect.h"
#include "core_data/data_db_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Drives the main data module's two service calls, the upload of queued validation data and the
// service request, through the real HTTP post to a local script server. The fixture installs the
// transport, customer, credentials and a fixed clock, and a test must call StartServer before
// sending because that sets ServiceApiBase. The server takes its answers from a comma-separated
// script and records requests in a file that Requests parses. Tests compare those records, the
// return value and the send_at column. The ServiceApiSettings tests at the end do without the
// fixture and check how credentials are stored and the base address is built.
const QString kKey = QStringLiteral("QKX");
const QString kToken = QStringLiteral("abcd123");
// One second later, the time of the second queued row, is 23:59:59 and still the same day.
const QDateTime kNow{QDate(2025, 6, 30), QTime(23, 59, 58)};

// One recorded form field: name, file name (empty for a plain field), value.
struct RField {
    QString name, file, value;
    // Compares all three members, so whole field lists can be checked with one EXPECT_EQ, in which
    // order and count matter too.
    bool operator==(const RField&) const = default;
};
struct RRequest {
    QString path;
    std::vector<RField> fields;
};

class ServiceApi : public DataDbFixture {
protected:
    void SetUp() override
    {
        DataDbFixture::SetUp();
        // The base fixture may have skipped or failed the test. The steps below use objects it
        // provides, so they must not run then.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(m_dir.isValid());
        // The transport is set through a free function and not on dm, so it outlasts the test
        // unless TearDown clears it.
        SetServiceApiTransport({&HttpPostTextFileProxy2});
        dm->CustomerChange(customerA.get());
        dm->SetServiceApiCredentials(kKey, kToken);
        // Replaces the module's clock, which makes the time stamps in rows and requests
        // predictable.
        dm->Now = [] { return kNow; };
    }
    void TearDown() override
    {
        m_server.Stop();
        SetServiceApiTransport({});
        DataDbFixture::TearDown();
    }

    // Every start begins with an empty record, so Requests covers only what was sent since the
    // last call. The base address has to be set after Start because the port is known only then.
    void StartServer(const QString& answers)
    {
        m_server.Stop();
        QFile::remove(RecordFile());
        ASSERT_TRUE(m_server.Start(QStringLiteral("service_api_server.py"), {RecordFile(), answers}))
            << m_server.Output().toStdString();
        dm->ServiceApiBase = QStringLiteral("http://127.0.0.1:%1").arg(m_server.Port());
    }
    QString RecordFile() const { return m_dir.filePath(QStringLiteral("requests.jsonl")); }
    // Reads the record afresh on each call. Each line is a JSON object with a path and a list of
    // [name, file, value] triples. A missing file gives an empty list, which is what tests
    // expecting no traffic check for.
    std::vector<RRequest> Requests() const
    {
        std::vector<RRequest> out;
        QFile f(RecordFile());
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            // Splitting at newlines leaves an empty piece after the last one.
            if (line.trimmed().isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            RRequest r;
            r.path = o.value(QStringLiteral("path")).toString();
            for (const QJsonValue& v : o.value(QStringLiteral("fields")).toArray()) {
                const QJsonArray a = v.toArray();
                r.fields.push_back({a.at(0).toString(), a.at(1).toString(), a.at(2).toString()});
            }
            out.push_back(r);
        }
        return out;
    }
    // Two queued rows, A00001 stored a second before A00002.
    void QueueTwoRows()
    {
        dm->CheckTables(QStringLiteral("cv_object_measured_validation"));
        dm->AddValidationData(QStringLiteral("A00001"), QStringLiteral("h1"), QStringLiteral("t;v\n-18,5;ř\n"));
        // The clock moves on for the second row and is put back afterwards. With equal times,
        // sorting by time could not tell which row comes first.
        dm->Now = [] { return kNow.addSecs(1); };
        dm->AddValidationData(QStringLiteral("A00002"), QStringLiteral("h2"), QStringLiteral("druhá"));
        dm->Now = [] { return kNow; };
    }
    bool Sent(const QString& sn)
    {
        return !Scalar(QStringLiteral("SELECT send_at FROM cv_object_measured_validation WHERE object_sn = ?"), {sn})
                    .isNull();
    }

    TScriptServer m_server;
    QTemporaryDir m_dir;
};

} // namespace

// Checks the return value, the recorded requests and send_at together, then uploads again to show
// that sent rows are left alone.
TEST_P(ServiceApi, UploadSendsTheFieldsInOrder)
{
    StartServer(QStringLiteral("ok,ok"));
    QueueTwoRows();
    EXPECT_EQ(dm->SendValidationData(), 2);

    const std::vector<RRequest> rq = Requests();
    ASSERT_EQ(rq.size(), 2u);
    EXPECT_EQ(rq[0].path, QStringLiteral("/zorvik/api3/loadvaldata"));
    // The measured data travels as a file part with the file name soubor; the other four are plain
    // fields without one.
    const std::vector<RField> expected{{QStringLiteral("data"), QStringLiteral("soubor"), QStringLiteral("t;v\n-18,5;ř\n")},
                                       {QStringLiteral("id"), QString(), QStringLiteral("A00001")},
                                       {QStringLiteral("hash"), QString(), QStringLiteral("h1")},
                                       {QStringLiteral("pc"), QString(), GetComputerNameText()},
                                       {QStringLiteral("key"), QString(), kKey}};
    EXPECT_EQ(rq[0].fields, expected);
    EXPECT_EQ(rq[1].fields.at(1).value, QStringLiteral("A00002"));
    EXPECT_TRUE(Sent(QStringLiteral("A00001")) && Sent(QStringLiteral("A00002")));

    // Everything is sent: nothing goes out again.
    EXPECT_EQ(dm->SendValidationData(), 0);
    // The record still holds the two requests of the first upload, since the server was not
    // started again in between.
    EXPECT_EQ(Requests().size(), 2u);
}

// An answer decides separately whether the row is marked and what is returned. With "ok,other"
// both rows get send_at but the result is -1; with "empty,ok" both are marked and the result is 1;
// with "ok,500" the second row stays unsent. A bad first answer does not stop the second row from
// going out.
TEST_P(ServiceApi, UploadAnswers)
{
    struct Case {
        const char* answers;
        int result;
        bool firstSent, secondSent;
    };
    // A row without an answer (error status, no server) stays queued.
    const Case cases[] = {
        {"ok,other", -1, true, true},
        {"other,ok", -1, true, true},
        {"ok,500", -1, true, false},
        {"empty,ok", 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        // QueueTwoRows creates the table again. Without the drop, the row left unsent by "ok,500"
        // would go out in the next case as a third request.
        Exec(QStringLiteral("DROP TABLE IF EXISTS cv_object_measured_validation"));
        StartServer(QString::fromLatin1(c.answers));
        QueueTwoRows();
        EXPECT_EQ(dm->SendValidationData(), c.result);
        EXPECT_EQ(Requests().size(), 2u);
        EXPECT_EQ(Sent(QStringLiteral("A00001")), c.firstSent);
        EXPECT_EQ(Sent(QStringLiteral("A00002")), c.secondSent);
    }

    // The server is gone: nothing is marked, and the rows go out once it is back.
    Exec(QStringLiteral("DROP TABLE IF EXISTS cv_object_measured_validation"));
    // Started only so that ServiceApiBase points at a real port, then stopped before the upload.
    StartServer(QString());
    QueueTwoRows();
    m_server.Stop();
    EXPECT_EQ(dm->SendValidationData(), -1);
    EXPECT_FALSE(Sent(QStringLiteral("A00001")) || Sent(QStringLiteral("A00002")));
    StartServer(QStringLiteral("ok,ok"));
    EXPECT_EQ(dm->SendValidationData(), 2);
}

TEST_P(ServiceApi, EmptyQueueAndTableCheck)
{
    StartServer(QString());
    // The name differs from the real table only by its ending, and nothing may be created for it.
    dm->CheckTables(QStringLiteral("cv_object_measured_validation_x"));
    EXPECT_FALSE(TqorSqlDialect::TableExists(Db(), QStringLiteral("cv_object_measured_validation")));

    dm->CheckTables(QStringLiteral("cv_object_measured_validation"));
    EXPECT_EQ(dm->SendValidationData(), 0);
    dm->AddValidationData(QStringLiteral("B00001"), QStringLiteral("h"), QStringLiteral("x"));
    // The table is there: a second check creates nothing and keeps the row.
    EXPECT_NO_THROW(dm->CheckTables(QStringLiteral("cv_object_measured_validation")));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM cv_object_measured_validation")).toInt(), 1);
    // Marks the row as sent directly in the database, so the next upload meets a table that has a
    // row but nothing to send.
    Exec(QStringLiteral("UPDATE cv_object_measured_validation SET send_at = ?"), {kNow});
    EXPECT_EQ(dm->SendValidationData(), 0);
    EXPECT_TRUE(Requests().empty());
}

// Any answer but a refusal, an empty one or an error status counts as success, so "other" gives 1.
// An empty answer gives -1 here, whereas in the upload it still marks the row as sent.
TEST_P(ServiceApi, ServiceRequests)
{
    struct Case {
        const char* answer;
        int result;
    };
    for (const Case& c : {Case{"ok", 1}, Case{"other", 1}, Case{"refused", -1}, Case{"empty", -1}, Case{"500", -1}}) {
        SCOPED_TRACE(c.answer);
        StartServer(QString::fromLatin1(c.answer));
        // The time argument is null, so the module puts in its own clock: the record shows
        // 2025-06-30 23:59:58, which is kNow.
        EXPECT_EQ(dm->SendServiceRequestData(QStringLiteral("42"), QStringLiteral("Nejde čidlo"),
                                             QStringLiteral("řádek 1\nřádek 2 & x=y"), 7, QDateTime()),
                  c.result);
    }
    const std::vector<RRequest> rq = Requests();
    // Each StartServer call deleted the earlier record, so this is the request of the last case.
    // It also shows that a 500 is not tried again.
    ASSERT_EQ(rq.size(), 1u);
    EXPECT_EQ(rq[0].path, QStringLiteral("/zorvik/api3/servicerequest"));
    // The token travels in the field named hash. Line breaks, & and = in the detail arrive
    // unchanged.
    const std::vector<RField> expected{{QStringLiteral("id"), QString(), QStringLiteral("42")},
                                       {QStringLiteral("popis"), QString(), QStringLiteral("Nejde čidlo")},
                                       {QStringLiteral("detail"), QString(), QStringLiteral("řádek 1\nřádek 2 & x=y")},
                                       {QStringLiteral("inserted_by"), QString(), QStringLiteral("7")},
                                       {QStringLiteral("inserted_at"), QString(), QStringLiteral("2025-06-30 23:59:58")},
                                       {QStringLiteral("hash"), QString(), kToken},
                                       {QStringLiteral("key"), QString(), kKey}};
    EXPECT_EQ(rq[0].fields, expected);

    m_server.Stop();
    EXPECT_EQ(dm->SendServiceRequestData(QStringLiteral("42"), QStringLiteral("p"), QStringLiteral("d"), 7, QDateTime()), -1);
}

TEST_P(ServiceApi, WithoutCredentialsNothingIsSent)
{
    StartServer(QString());
    QueueTwoRows();
    // Each pair lacks one of the two values, and a service request needs both.
    for (const auto& [key, token] : {std::pair{QString(), kToken}, std::pair{kKey, QString()}}) {
        dm->SetServiceApiCredentials(key, token);
        EXPECT_EQ(dm->SendServiceRequestData(QStringLiteral("1"), QStringLiteral("p"), QStringLiteral("d"), 1, {}), -1);
    }
    // For the upload a missing key is enough to stop it. The result is -1 and not 0, so the caller
    // can tell this from an empty queue.
    dm->SetServiceApiCredentials(QString(), kToken);
    EXPECT_EQ(dm->SendValidationData(), -1);
    EXPECT_TRUE(Requests().empty());
    EXPECT_FALSE(Sent(QStringLiteral("A00001")));
}

TEST_P(ServiceApi, KeyAndTokenNeverLogged)
{
    QTemporaryDir logDir;
    ASSERT_TRUE(logDir.isValid());
    auto log = std::make_unique<TqorLogging>(logDir.path(), QStringLiteral("test"));
    log->Start();
    // ApplicationLog only points to the logger, which this test owns, so it must be set back to
    // null before the logger is destroyed.
    ApplicationLog.store(log.get());

    // The uploads use up the first two answers and the service request the third; the last request
    // finds no server. The log therefore covers a delivery, an error status, a refusal and a
    // failed connection.
    StartServer(QStringLiteral("ok,500,refused"));
    QueueTwoRows();
    dm->SendValidationData();
    dm->SendServiceRequestData(QStringLiteral("1"), QStringLiteral("p"), QStringLiteral("d"), 1, {});
    m_server.Stop();
    dm->SendServiceRequestData(QStringLiteral("1"), QStringLiteral("p"), QStringLiteral("d"), 1, {});
    AppLog(QStringLiteral("konec testu"), ltError);

    // Joins every file in the directory, so the test does not depend on how the logger names them.
    auto readAll = [&logDir] {
        QString text;
        for (const QString& f : QDir(logDir.path()).entryList(QDir::Files)) {
            QFile file(QDir(logDir.path()).filePath(f));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    };
    // Wait for the marker line before stopping the logger.
    EXPECT_TRUE(WaitUntil([&] { return readAll().contains(QStringLiteral("konec testu")); }, 10000));
    // Cleared before the thread stops, so that no later log call can reach a logger that no longer
    // runs.
    ApplicationLog.store(nullptr);
    log->StopThread();
    const QString all = readAll();
    // Proves that the failed upload did reach the log. Without it the two checks below would also
    // pass on an empty log.
    EXPECT_TRUE(all.contains(QStringLiteral("A00002"))) << "the undelivered row is logged";
    EXPECT_FALSE(all.contains(kKey)) << all.toStdString();
    EXPECT_FALSE(all.contains(kToken)) << all.toStdString();
}

TEST(ServiceApiSettings, CredentialsStoredOwnerOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Sends the user's settings to the temporary directory. This has to happen before the
    // credentials are stored, or they would land in the real user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    TMainDataModule::StoreServiceApiCredentials(kKey, kToken);
    const QString file = QSettings(QStringLiteral("Tavrin"), QStringLiteral("Tavrin")).fileName();
    ASSERT_TRUE(file.startsWith(dir.path())) << file.toStdString();
    // The mask picks the read and write bits of group and others, and none may be set. The owner's
    // bits are left out of the comparison.
    EXPECT_EQ(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                          | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // A fresh module with no credentials set on it must find the stored ones by itself.
    TMainDataModule dm;
    EXPECT_EQ(dm.ServiceApiKey(), kKey);
    EXPECT_EQ(dm.ServiceRequestToken(), kToken);
}

TEST(ServiceApiSettings, BaseAddressIsSchemeAndHost)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cfg = dir.filePath(QStringLiteral("tavrin.XML"));
    EXPECT_EQ(ServiceApiBaseUrl(cfg), QStringLiteral("https://services.tavrin.cz")) << "no file";
    QFile f(cfg);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<xml><application><serviceapiserver value=\" api.example.test \"/></application></xml>");
    f.close();
    EXPECT_EQ(ServiceApiBaseUrl(cfg), QStringLiteral("https://api.example.test"));
}

// Runs each ServiceApi test once per engine, with DataEngineName supplying the suffix of the test
// name. The ServiceApiSettings tests are plain TESTs and run once.
INSTANTIATE_TEST_SUITE_P(Engines, ServiceApi, ::testing::Values(TDataEngine::SQLite, TDataEngine::PostgreSQL),
                         DataEngineName);

// Rows mirrored through the real two-level cache: server -> level 1 (cache
// thread) -> level 2 -> record, on PostgreSQL and on the embedded engine.
// Values come back without spurious changes, and a value written through
// the record survives the stale cache until the cache catches up.

#include "core/base/u_interface.h"
#include "core/db/u_db_main.h"
#include "core/db/u_schema.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"
#include "fixtures/pg_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Hands TdbMain its storage folder and customer list straight from public members, which the
// fixture fills before it builds the TdbMain.
class RowsConfig : public IConfigFile {
public:
    QString Storage;
    QList<RCustomerInfo> Entries;
    QString GetTempStorage() const override { return Storage; }
    int GetCustomersCount() const override { return int(Entries.size()); }
    RCustomerInfo GetCustomerInfo(int i) const override { return Entries.at(i); }
    bool GetAdministrativa() const override { return false; }
};

// Polls done about every 10 ms and runs this thread's event loop in between, so work queued to it
// can finish meanwhile. The predicate may run many times, so a side effect in it must bear
// repeating, as the Signal in RefreshCache does.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000)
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

// The leap day and the 678 ms make a conversion that drops part of the value fail the comparison.
const QDateTime kMonitored(QDate(2024, 2, 29), QTime(13, 14, 15, 678));

// Builds a TdbMain over one Object row, with true for PostgreSQL and false for the embedded
// engine. The tests use RefreshCache to decide when the cache catches up with the server.
class RecordCache : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        const bool pg = GetParam();
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        m_config.Storage = m_storage.path() + QStringLiteral("/Tavrinix/");
        ci.customer_id = 12;
        ci.client_id = 1;
        if (pg) {
            const auto server = RequirePgTestServer();
            if (!server)
                return;
            m_pgDb = std::make_unique<TqorPgTestDatabase>(*server, QStringLiteral("tavrin_rows"));
            ASSERT_TRUE(m_pgDb->Ok()) << m_pgDb->Error().toStdString();
            {
                // This db hides the member of the same name. The inner scope destroys it before
                // removeDatabase, because Qt warns about a connection that still has a live
                // handle.
                QSqlDatabase db = m_pgDb->Connect(QStringLiteral("rows_schema"));
                TqorSchema::Create(db);
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("rows_schema"));
            m_account.UserName = server->User;
            m_account.Password = server->Password;
            ci.server_name_cfg = server->Host;
            // The copy keeps the server's own Host intact, since replace works in place; a host
            // a.b gives qor_a_b.
            ci.server_name_unf = QStringLiteral("qor_") + QString(server->Host).replace(u'.', u'_');
            ci.server_port = server->Port;
            ci.database_name = m_pgDb->Name();
        } else {
            ci.server_name_cfg = QStringLiteral("local");
            ci.server_name_unf = QStringLiteral("qor_local");
            ci.database_name = QStringLiteral("rows_cache");
        }
        // The list takes a copy, so ci must be complete here; the save time a test sets later
        // stays in the fixture's ci.
        m_config.Entries = {ci};
        db = std::make_unique<TdbMain>(&m_config, m_account);
        ASSERT_TRUE(db->Connect()) << db->ConnectErrors().join(u'\n').toStdString();

        // The row holds an empty number beside a null name_long, a true and a false flag, and
        // settings with Czech letters, which the round trip must keep apart and intact.
        const TqorParams p{{QStringLiteral("c"), ci.customer_id},
                           {QStringLiteral("m"), kMonitored},
                           {QStringLiteral("t"), true},
                           {QStringLiteral("f"), false},
                           {QStringLiteral("x"), QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1250\"?>"
                                                                "<xml><object><position><x value=\"10\"/></position>"
                                                                "<velin><velin_note value=\"Kůň\"/></velin></object></xml>")}};
        db->ExecRSQL(ci, QStringLiteral("INSERT INTO TableState (table_name) VALUES ('Object')"));
        db->ExecRSQL(ci,
                     QStringLiteral("INSERT INTO Object (customer_id, object_id, object_sn, number, name, name_long,"
                                    " difference, monitored_from, text_alarm_show, text_crash_show, xmlcfg, state,"
                                    " time_id_created, time_id_changed, user_id_changed, time_id_state_changed)"
                                    " VALUES (:c, 5, 'Č-5', '', 'Lednice žlutá', NULL, 12.34, :m, :t, :f, :x, 1,"
                                    " 0, 0, 0, 0)"),
                     &p);
        // Both rows are in place first, because the tests expect the record's first load to find
        // the object without a RefreshCache.
        db->PrepareMainThread();
    }

    void TearDown() override
    {
        // db goes first, before the PostgreSQL database it works on is released.
        db.reset();
        m_pgDb.reset();
        qunsetenv("XDG_DATA_HOME");
    }

    // One whole cache pass that starts now, then the main refresh's copy.
    void RefreshCache()
    {
        // A pass already running may have read the tables before the caller's change, so one more
        // count proves nothing. With before at 4, pass 5 may be that one, while pass 6 must have
        // started later. Signal is repeated in each poll so that the second pass is asked for too.
        const quint64 before = db->MainThread()->PassCount();
        ASSERT_TRUE(WaitUntil([&] {
            db->MainThread()->Signal();
            return db->MainThread()->PassCount() >= before + 2;
        }));
        // LoadData copies into level 2 on this thread, so it waits until the cache thread has no
        // update in progress.
        ASSERT_TRUE(WaitUntil([&] { return !db->MainThread()->UpdateInProgress(); }));
        db->LoadData();
    }

    // Returns a record for object 5, not yet loaded. It refers to a cached table obtained from db,
    // so it must be gone before TearDown resets db; a local in the test body is.
    std::unique_ptr<TqorRecord> ObjectRecord()
    {
        TjsnxCachedDataSet* eds = db->GetEDS(ci, QStringLiteral("Object"));
        EXPECT_NE(eds, nullptr);
        auto rec = std::make_unique<TqorRecord>(RRecordKey{QStringLiteral("customer_id;object_id"), {ci.customer_id, 5}},
                                                eds);
        EXPECT_EQ(rec->EmbeddedTable(), eds);
        EXPECT_EQ(rec->RemoteTable(), eds->RemoteDataSet());
        return rec;
    }

    QTemporaryDir m_data;
    QTemporaryDir m_storage;
    RowsConfig m_config;
    RDatabaseAccount m_account;
    std::unique_ptr<TqorPgTestDatabase> m_pgDb;
    RCustomerInfo ci;
    std::unique_ptr<TdbMain> db;
};

}  // namespace

TEST_P(RecordCache, ValuesRoundTripWithoutSpuriousChange)
{
    auto rec = ObjectRecord();
    ASSERT_EQ(rec->LoadData(), ldChanged);
    ASSERT_TRUE(rec->RecordExist());
    // The first load fills the record; a second one over the same row must leave every field
    // unchanged.
    EXPECT_EQ(rec->LoadData(), ldNoChange);
    for (int i = 0; i < rec->FieldList().Count(); ++i)
        EXPECT_EQ(rec->FiledById(i)->State, fsNoChange) << rec->FiledById(i)->Name.toStdString();

    // A refresh of both cache levels with nothing changed on the server.
    RefreshCache();
    EXPECT_EQ(rec->LoadData(), ldNoChange);

    struct Case {
        const char* column;
        std::function<void(TqorField&)> check;
        std::function<void(TqorField&)> setSame;
    };
    // setSame assigns the loaded value again, which must not mark the field as changed: a null
    // QString equals the stored empty text, and 12.34 equals its stored number.
    const std::vector<Case> cases = {
        {"monitored_from", [](TqorField& f) { EXPECT_EQ(f.AsDateTime(), kMonitored); },
         [](TqorField& f) { f.SetAsDateTime(kMonitored); }},
        {"text_alarm_show", [](TqorField& f) { EXPECT_TRUE(f.AsBoolean()); },
         [](TqorField& f) { f.SetAsBoolean(true); }},
        {"text_crash_show", [](TqorField& f) { EXPECT_EQ(f.AsString(), "False"); },
         [](TqorField& f) { f.SetAsBoolean(false); }},
        {"difference", [](TqorField& f) { EXPECT_DOUBLE_EQ(f.AsFloat(), 12.34); },
         [](TqorField& f) { f.SetAsFloat(12.34); }},
        {"number", [](TqorField& f) { EXPECT_FALSE(f.IsNull()); EXPECT_EQ(f.AsString(), ""); },
         [](TqorField& f) { f.SetAsString(QString()); }},
        {"name_long", [](TqorField& f) { EXPECT_TRUE(f.IsNull()); }, [](TqorField&) {}},
        {"name", [](TqorField& f) { EXPECT_EQ(f.AsString(), "Lednice žlutá"); },
         [](TqorField& f) { f.SetAsString(QStringLiteral("Lednice žlutá")); }},
        {"state", [](TqorField& f) { EXPECT_EQ(f.AsInteger(), 1); }, [](TqorField& f) { f.SetAsInteger(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        TqorField& f = *rec->FieldByName(QString::fromLatin1(c.column));
        c.check(f);
        c.setSame(f);
        EXPECT_EQ(f.State, fsNoChange);
    }

    TqorXmlRecord xml(0, 3);
    xml.XmlCfg = rec->FieldByName("xmlcfg")->AsString();
    ASSERT_TRUE(xml.LoadData());
    EXPECT_EQ(xml.FieldByName("velin_note")->AsString(), QStringLiteral("Kůň"));
    // pos_x reads the x element inside position.
    EXPECT_EQ(xml.FieldByName("pos_x")->AsInteger(), 10);
}

TEST_P(RecordCache, WrittenValueOutlivesTheStaleCache)
{
    auto rec = ObjectRecord();
    rec->LoadData();
    TqorXmlRecord xml(0, 3);
    xml.XmlCfg = rec->FieldByName("xmlcfg")->AsString();
    xml.LoadData();
    rec->XmlFields = &xml;

    rec->FieldByName("difference")->SetAsFloat(13.5);
    xml.FieldByName("velin_note")->SetAsString(QStringLiteral("Ďábel"));
    // 900 is stamped on the row as time_id_changed, which later shows that the row read back is
    // the saved one.
    ci.SaveTime_id = 900;
    ci.SaveTimeStamp = QDateTime::currentDateTime();
    rec->SaveData(ci);
    EXPECT_EQ(rec->FieldByName("difference")->State, fsWrittenToServer);

    // Level 2 still holds the old row: the written value stays.
    EXPECT_EQ(rec->LoadData(), ldNoChange);
    EXPECT_DOUBLE_EQ(rec->FieldByName("difference")->AsFloat(), 13.5);
    // The load above met the old 12.34 and kept 13.5, counting one retry; once the cache holds
    // 13.5 the count falls back to 0.
    EXPECT_EQ(rec->FieldByName("difference")->RefreshRetry, 1);

    RefreshCache();
    rec->LoadData();
    TqorField& diff = *rec->FieldByName("difference");
    EXPECT_DOUBLE_EQ(diff.AsFloat(), 13.5);
    EXPECT_EQ(diff.State, fsNoChange);
    EXPECT_EQ(diff.RefreshRetry, 0);
    EXPECT_EQ(rec->FieldByName("time_id_changed")->AsInteger(), 900);

    // The settings came back through the cache as written, Czech letters included.
    xml.XmlCfg = rec->FieldByName("xmlcfg")->AsString();
    xml.LoadData();
    EXPECT_EQ(xml.FieldByName("velin_note")->AsString(), QStringLiteral("Ďábel"));
    EXPECT_EQ(rec->LoadData(), ldNoChange);
    // xml is declared after rec and so is destroyed first; the pointer is dropped while it is
    // still valid.
    rec->XmlFields = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Engines, RecordCache, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "Embedded"; });

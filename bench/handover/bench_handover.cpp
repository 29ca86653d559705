// "Předat vše na velín" on the large demo installation (2,000 objects):
// the hand-over as the program runs it (one UPDATE for the customer, the
// on-line rows read back into the model, one journal entry) beside the form
// that reads, changes and writes each object's flag text with an UPDATE of
// its own. SQLite always, PostgreSQL where TAVRIN_TEST_PG_HOST names a
// server. Goal: under 100 ms per engine.
#include "admin/u_velin_handover.h"
#include "bench_memory.h"
#include "core/base/u_config_file.h"
#include "core/db/u_db_main.h"
#include "core/model/u_qor_client.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_customers.h"
#include "core/model/u_qor_location.h"
#include "core/model/u_qor_model_db.h"
#include "core/model/u_qor_object.h"
#include "core/rows/u_qor_db.h"
#include "demo_builder.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

struct TInstallation {
    QTemporaryDir data, dir;
    std::unique_ptr<TqorConfigFile> config;
    std::unique_ptr<TdbMain> db;
    std::unique_ptr<TqorCustomersModel> model;
    int objects = 0;
    TqorCustomer* Customer() const { return model->Customers().GetItem(0); }
    QSqlDatabase Db() const
    {
        TqorCustomer* c = Customer();
        return QSqlDatabase::database(c->DbMain()->ServerConnectionName(c->ci));
    }
};

std::unique_ptr<TInstallation> Build(bool pg)
{
    auto in = std::make_unique<TInstallation>();
    qputenv("XDG_DATA_HOME", in->data.path().toUtf8());
    TqorDemoOptions o;
    o.Large = true;
    o.Days = 1;
    o.ConfigFile = in->dir.filePath(QStringLiteral("tavrin.XML"));
    if (pg) {
        o.PostgreSQL = true;
        o.Host = qEnvironmentVariable("TAVRIN_TEST_PG_HOST");
        o.Port = qEnvironmentVariableIntValue("TAVRIN_TEST_PG_PORT");
        o.User = qEnvironmentVariable("TAVRIN_TEST_PG_USER");
        o.Password = qEnvironmentVariable("TAVRIN_TEST_PG_PASSWORD");
        o.Database = QStringLiteral("tavrin_bench_handover");
        o.Replace = true;
    }
    try {
        TqorDemoBuilder builder(o);
        builder.Build();
        builder.WriteConfig();
        in->objects = builder.Objects;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the large demo installation was not built: %s\n", e.what());
        return nullptr;
    }
    TqorStartEnvironment env;
    env.exePath = in->dir.filePath(QStringLiteral("tavrin"));
    env.commonDataDir = in->dir.filePath(QStringLiteral("etc"));
    env.tempDir = in->dir.filePath(QStringLiteral("tmp"));
    in->config = std::make_unique<TqorConfigFile>(env);
    in->config->ReadConfiguration();
    in->db = std::make_unique<TdbMain>(in->config.get(), RDatabaseAccount::FromConfigFile(in->config->FileName()));
    if (!in->db->Connect())
        return nullptr;
    in->db->PrepareMainThread();
    in->model = std::make_unique<TqorCustomersModel>(*in->config, in->db.get(), nullptr);
    in->model->Customers().LoadData();
    return in;
}

// Built on first use and freed before the application object goes, since
// the model's clients need the database threads the application still has.
std::unique_ptr<TInstallation> Lite, Server;

TInstallation* Installation(bool pg)
{
    static bool builtLite = false, builtServer = false;
    bool& built = pg ? builtServer : builtLite;
    std::unique_ptr<TInstallation>& in = pg ? Server : Lite;
    if (!built) {
        built = true;
        in = Build(pg);
    }
    return in.get();
}

// Every located object's flag text set to "1" everywhere, so each run has
// work to do.
void Reset(TInstallation& in)
{
    QSqlQuery q(in.Db());
    q.prepare(QStringLiteral("UPDATE ObjectOnline SET clients_watch = :w"));
    q.bindValue(QStringLiteral(":w"), QString(65, u'1'));
    q.exec();
}

void BM_HandOverAll(benchmark::State& state, bool pg)
{
    TInstallation* in = Installation(pg);
    if (!in) {
        state.SkipWithError("no installation");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Reset(*in);
        state.ResumeTiming();
        TqorVelinHandover::Run(in->Customer(), vaHandOverAll);
    }
    state.counters["objects"] = in->objects;
}

// The form that reads each object's flag text from the model, changes it
// and writes it back with an UPDATE of its own.
void BM_HandOverAllPerObject(benchmark::State& state, bool pg)
{
    TInstallation* in = Installation(pg);
    if (!in) {
        state.SkipWithError("no installation");
        return;
    }
    TqorCustomer* c = in->Customer();
    for (auto _ : state) {
        state.PauseTiming();
        Reset(*in);
        TqorVelinHandover::ReloadOnline(c);
        state.ResumeTiming();
        QSqlQuery q(in->Db());
        q.prepare(QStringLiteral("UPDATE ObjectOnline SET clients_watch = :w WHERE customer_id = :c AND object_id = :o"));
        for (const auto& l : c->Locations)
            for (const auto& o : l->Objects()) {
                QString w = o->OnLine->FieldByName(QStringLiteral("clients_watch"))->AsString().trimmed();
                w = w.leftJustified(65, u'0', true);
                w.replace(0, 61, QString(61, u'0'));
                q.bindValue(QStringLiteral(":w"), w);
                q.bindValue(QStringLiteral(":c"), c->ci.customer_id);
                q.bindValue(QStringLiteral(":o"), o->Id());
                q.exec();
            }
        c->Client->CreateJournal(11, 5, TqorVelinHandover::Text(vaHandOverAll), TqorVelinHandover::Text(vaHandOverAll));
    }
    state.counters["objects"] = in->objects;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const bool pg = !qEnvironmentVariable("TAVRIN_TEST_PG_HOST").isEmpty();
    if (!pg)
        std::fprintf(stderr, "PostgreSQL skipped: TAVRIN_TEST_PG_HOST is not set\n");
    for (bool server : {false, true}) {
        if (server && !pg)
            continue;
        const char* engine = server ? "PostgreSQL" : "SQLite";
        benchmark::RegisterBenchmark((std::string("HandOverAll/") + engine + "/goal_under_100ms").c_str(),
                                     BM_HandOverAll, server)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
        benchmark::RegisterBenchmark((std::string("HandOverAllPerObjectUpdate/") + engine + "/reference").c_str(),
                                     BM_HandOverAllPerObject, server)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("peak memory of the process: %.1f MB\n", RssKb("VmHWM:") / 1024.0);
    Lite.reset();
    Server.reset();
    return 0;
}

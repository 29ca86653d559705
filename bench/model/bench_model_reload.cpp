// Loading the model of the large demo installation (2,000 objects, 10,000
// elements, built by the demo builder) from the level-2 cache, and
// reloading it: when nothing changed (must stay under 30 ms), when 1% of the
// on-line values changed (the cache hands over a fresh copy of that table),
// and when every table came as a fresh copy with the same content.
#include "bench_large_demo.h"
#include "bench_model_db.h"
#include "core/db/u_db_connection.h"
#include "core/model/u_qor_element.h"
#include "core/model/u_qor_model_env.h"
#include "core/model/u_qor_module.h"
#include "core/model/u_qor_object.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Builds modules, elements and objects from cached tables and times how long building and
// reloading them takes. Installation creates the demo database, reads the ids and fills the cache
// once; Build then constructs the model from it, and Reload loads the same objects again. This
// customer answers the model's lookups by id from two hashes that Build fills with pointers owned
// by the modules. All benchmarks share one Installation through Large, so each that reloads first
// makes sure a model exists and brings it up to date before the timed loop.
class BenchCustomer : public IqorModelCustomer {
public:
    TqorElement* GetElementById(int id) override { return Elements.value(id); }
    TqorModule* GetModuleById(int id) override { return Modules.value(id); }
    bool CustomValues() const override { return false; }
    bool ShowLastValue() const override { return true; }
    QVariant UserID() const override { return 1; }
    QHash<int, TqorElement*> Elements;
    QHash<int, TqorModule*> Modules;
};

// Members are destroyed in reverse order, which matters here: objects go first, then modules, then
// the customer and the cache they were given pointers to, and the temporary folder last.
struct Installation {
    QTemporaryDir dir;
    QString conn = QStringLiteral("bench_model");
    std::unique_ptr<TBenchModelDb> db;
    BenchCustomer customer;
    RCustomerInfo ci;
    QList<int> moduleIds;
    QList<int> objectIds;
    std::vector<std::unique_ptr<TqorModule>> modules;
    std::vector<std::unique_ptr<TqorObject>> objects;

    Installation()
    {
        const QString database = QStringLiteral("bench_large");
        // The database must be built before the connection below opens its file and the ids are
        // read.
        BuildLargeDemo(dir.path(), database);
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        d.setDatabaseName(TDataBaseConnection::EmbeddedDatabaseFile(database));
        d.open();
        QSqlQuery q(d);
        q.exec(QStringLiteral("SELECT modul_id FROM Modul WHERE customer_id = 1 ORDER BY modul_id"));
        while (q.next())
            moduleIds << q.value(0).toInt();
        q.exec(QStringLiteral("SELECT object_id FROM Object WHERE customer_id = 1 ORDER BY object_id"));
        while (q.next())
            objectIds << q.value(0).toInt();
        db = std::make_unique<TBenchModelDb>(conn, std::vector<const char*>{"Element", "DataOnline", "Modul", "ObjectElement",
                                                                       "Object", "ObjectOnline", "XmlTemplate"});
        // Fills the cache before Build, whose constructors are handed it as their source.
        db->Refresh();
        ci.customer_id = 1;
        // The pointer is only carried as a TqorCustomer; the resolver turns the same address back
        // into a BenchCustomer. It must be set before Build creates the first module.
        ci.customer = reinterpret_cast<TqorCustomer*>(&customer);
        SetModelCustomerResolver([](TqorCustomer* c) { return reinterpret_cast<BenchCustomer*>(c); });
        // Drops the model's log messages, so writing them does not enter the timings.
        SetModelLogSink([](const QString&, TqorLoggingType) {});
    }

    int Elements() const { return int(customer.Elements.size()); }

    // Replaces the whole model in three steps: modules with their elements, the elements' links to
    // their modules, then the objects. The hashes are emptied first because their pointers die
    // with the old modules.
    void Build()
    {
        objects.clear();
        modules.clear();
        customer.Elements.clear();
        customer.Modules.clear();
        for (int m : std::as_const(moduleIds)) {
            // Field names and values pair up in order: for module 7 the key is customer_id = 1,
            // modul_id = 7.
            modules.push_back(std::make_unique<TqorModule>(ci, db.get(), RRecordKey{"customer_id;modul_id", {1, m}}));
            customer.Modules.insert(m, modules.back().get());
            for (const auto& e : modules.back()->Elements)
                customer.Elements.insert(e->Id(), e.get());
        }
        for (const auto& m : modules)
            for (const auto& e : m->Elements)
                e->SetModule(m.get());
        // Objects come last, so the customer can already find every module and element by id while
        // they load.
        for (int o : std::as_const(objectIds))
            objects.push_back(std::make_unique<TqorObject>(ci, db.get(), RRecordKey{"customer_id;object_id", {1, o}}));
    }

    // Calls LoadData on the existing objects and creates none. Before Build the list is empty and
    // this does nothing, hence the check in its callers.
    void Reload()
    {
        for (const auto& o : objects)
            o->LoadData();
    }
};

// Created on the first call and kept until the program ends, so the costly demo is built once,
// whichever benchmarks are selected.
Installation& Large()
{
    static Installation inst;
    return inst;
}

void BM_BuildModelFromLevel2(benchmark::State& state)
{
    Installation& inst = Large();
    // From the second iteration on, the time includes freeing the previous model.
    for (auto _ : state)
        inst.Build();
    state.counters["objects"] = double(inst.objects.size());
    state.counters["elements"] = double(inst.Elements());
}
BENCHMARK(BM_BuildModelFromLevel2)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReloadUnchanged(benchmark::State& state)
{
    Installation& inst = Large();
    if (inst.objects.empty())
        inst.Build();
    // An untimed pass takes in whatever an earlier benchmark left in the cache, so the loop meets
    // only unchanged data.
    inst.Reload();
    for (auto _ : state)
        inst.Reload();
    state.counters["elements"] = double(inst.Elements());
}
BENCHMARK(BM_ReloadUnchanged)->Unit(benchmark::kMillisecond);

// 1% of the on-line values are new: the cache hands over a fresh copy of
// the whole DataOnline table with 100 rows changed.
void BM_ReloadOnePercentChanged(benchmark::State& state)
{
    Installation& inst = Large();
    if (inst.objects.empty())
        inst.Build();
    inst.Reload();
    // The fixed seed picks the same sequence of rows and values in every run.
    QRandomGenerator rnd(42);
    int round = 0;
    for (auto _ : state) {
        // Preparing the changed table is kept out of the time; only the Reload after ResumeTiming
        // counts.
        state.PauseTiming();
        TqorTableData online = inst.db->Read("DataOnline");
        int value = -1;
        int stamp = -1;
        for (int c = 0; c < online.Fields.size(); ++c) {
            if (online.Fields.at(c).Name.compare(QLatin1String("value"), Qt::CaseInsensitive) == 0)
                value = c;
            if (online.Fields.at(c).Name.compare(QLatin1String("time_datalogger"), Qt::CaseInsensitive) == 0)
                stamp = c;
        }
        ++round;
        // 10,000 rows give 100 picks. A row may be picked twice, so slightly fewer can differ.
        const int changes = int(online.Rows.size()) / 100;
        for (int i = 0; i < changes; ++i) {
            TqorRow& row = online.Rows[rnd.bounded(int(online.Rows.size()))];
            // New values lie from 4.0 up to, but not including, 5.0.
            row[value] = 4.0 + rnd.generateDouble();
            // The growing offset moves the stamps on even when two rounds fall within the same
            // second.
            row[stamp] = QDateTime::currentDateTime().addSecs(round);
        }
        inst.db->Assign("DataOnline", online);
        state.ResumeTiming();
        inst.Reload();
    }
}
BENCHMARK(BM_ReloadOnePercentChanged)->Unit(benchmark::kMillisecond)->Iterations(10);

// Every table as a fresh copy with unchanged content (the worst case: all
// texts compared once more).
void BM_ReloadAllTablesFreshCopy(benchmark::State& state)
{
    Installation& inst = Large();
    if (inst.objects.empty())
        inst.Build();
    inst.Reload();
    for (auto _ : state) {
        state.PauseTiming();
        // Renewing the tables is not timed, only the comparison that Reload then makes.
        inst.db->Refresh();
        state.ResumeTiming();
        inst.Reload();
    }
}
BENCHMARK(BM_ReloadAllTablesFreshCopy)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// Runs the selected benchmarks, then measures the unchanged reload once more by hand. The target
// is only printed; the exit code stays 0.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The figure that matters, printed plainly.
    Installation& inst = Large();
    if (inst.objects.empty())
        inst.Build();
    // Settles the model after the last benchmark, which may have left new table copies behind.
    inst.Reload();
    QElapsedTimer t;
    t.start();
    constexpr int kRuns = 10;
    for (int i = 0; i < kRuns; ++i)
        inst.Reload();
    // Nanoseconds to milliseconds, then the mean of the ten runs: 250,000,000 ns in total prints
    // 25.00 ms.
    std::printf("Reload of %d objects / %d elements, nothing changed: %.2f ms (target < 30 ms)\n",
                int(inst.objects.size()), inst.Elements(), double(t.nsecsElapsed()) / 1e6 / kRuns);
    benchmark::Shutdown();
    return 0;
}

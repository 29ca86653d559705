// Loading the model of a large installation (2,000 objects, 10,000
// elements) from the level-2 cache, and reloading it when nothing changed.
// The reload must stay under 30 ms.
#include "core/db/u_dataset.h"
#include "core/db/u_schema.h"
#include "core/model/u_qor_model.h"
#include "core/model/u_qor_model_db.h"
#include "core/rows/u_qor_xml.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

namespace {

constexpr int kObjects = 2000;
constexpr int kElementsPerObject = 5;

class BenchDb : public IqorModelDb {
public:
    explicit BenchDb(QString conn) : FConn(std::move(conn)) {}
    void Refresh()
    {
        for (const char* t : {"Element", "DataOnLine", "Modul", "ObjectElement", "Object", "ObjectOnLine", "XmlTemplate"}) {
            QSqlQuery q(QSqlDatabase::database(FConn, false));
            q.setForwardOnly(true);
            TqorDataSet::ExecQuery(q, QStringLiteral("SELECT * FROM %1").arg(QString::fromLatin1(t)), {});
            TqorTableData data;
            TqorDataSet::ReadQuery(q, data);
            auto& ds = FCache[QString::fromLatin1(t).toLower()];
            if (!ds)
                ds = std::make_unique<TqorDataSet>();
            ds->AssignData(data);
        }
    }
    TqorDataSet* GetEDS(const RCustomerInfo&, const QString& n) override
    {
        auto it = FCache.find(n.toLower());
        return it == FCache.end() ? nullptr : it->second.get();
    }
    TqorDataSet* GetRemoteTable(const RCustomerInfo&, const QString&) override { return nullptr; }
    QString ServerConnectionName(const RCustomerInfo&) override { return FConn; }

private:
    QString FConn;
    std::map<QString, std::unique_ptr<TqorDataSet>> FCache;
};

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

QString Xml(int type, const std::map<QString, QString>& values)
{
    TqorXmlRecord r(0, type);
    r.XmlCfg = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1250\"?><xml></xml>");
    for (const auto& [k, v] : values)
        if (TqorXMLField* f = r.GetFieldByName(k))
            f->SetAsString(v);
    r.SaveData();
    return r.XmlCfg;
}

struct Installation {
    QTemporaryDir dir;
    QString conn = QStringLiteral("bench_model");
    std::unique_ptr<BenchDb> db;
    BenchCustomer customer;
    RCustomerInfo ci;
    std::vector<std::unique_ptr<TqorModule>> modules;
    std::vector<std::unique_ptr<TqorObject>> objects;

    Installation()
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        d.setDatabaseName(dir.filePath(QStringLiteral("large.sqlite")));
        d.open();
        TqorSchema::Create(d);
        d.transaction();
        QSqlQuery q(d);
        const QString exml = Xml(1, {{"hw_min", "-50"}, {"hw_max", "150"}, {"alarm_min", "2"}, {"alarm_max", "8"},
                                     {"crash_min", "0"}, {"crash_max", "10"}, {"decimal_place", "1"}});
        const QString oexml = Xml(2, {{"show_type", "1"}, {"pos_x", "5"}, {"pos_y", "20"}, {"pos_width", "60"},
                                      {"pos_height", "20"}, {"decimal_place", "1"}});
        const QString oxml = Xml(3, {{"pos_x", "10"}, {"pos_y", "10"}, {"pos_width", "150"}, {"pos_height", "120"},
                                     {"gui_fh", "Tahoma [B] ,{9} "}});
        const QDateTime t = QDateTime::currentDateTime();
        int eid = 0;
        for (int o = 1; o <= kObjects; ++o) {
            q.prepare("INSERT INTO Modul (modul_id, customer_id, datalogger_id, address) VALUES (?, 1, ?, '1A')");
            q.addBindValue(o);
            q.addBindValue(1 + o / 50);
            q.exec();
            q.prepare("INSERT INTO Object (customer_id, object_id, object_sn, number, name, state, xmlcfg) "
                      "VALUES (1, ?, ?, ?, ?, 1, ?)");
            q.addBindValue(o);
            q.addBindValue(QStringLiteral("SN%1").arg(o));
            q.addBindValue(QString::number(o));
            q.addBindValue(QStringLiteral("Lednice %1").arg(o));
            q.addBindValue(oxml);
            q.exec();
            q.prepare("INSERT INTO ObjectOnline (customer_id, object_id, state) VALUES (1, ?, 1)");
            q.addBindValue(o);
            q.exec();
            for (int k = 0; k < kElementsPerObject; ++k) {
                ++eid;
                q.prepare("INSERT INTO Element (customer_id, element_id, datalogger_id, modul_id, name, "
                          "element_address, xmlcfg) VALUES (1, ?, ?, ?, ?, ?, ?)");
                q.addBindValue(eid);
                q.addBindValue(1 + o / 50);
                q.addBindValue(o);
                q.addBindValue(QStringLiteral("Teplota %1").arg(k));
                q.addBindValue(k);
                q.addBindValue(exml);
                q.exec();
                q.prepare("INSERT INTO DataOnline (customer_id, element_id, state, value, valuec, statec, "
                          "time_datalogger) VALUES (1, ?, 1, 4.5, 4.5, 1, ?)");
                q.addBindValue(eid);
                q.addBindValue(t);
                q.exec();
                q.prepare("INSERT INTO ObjectElement (customer_id, objectelement_id, object_id, element_id, "
                          "element_order_number, active, xmlcfg) VALUES (1, ?, ?, ?, ?, 1, ?)");
                q.addBindValue(eid);
                q.addBindValue(o);
                q.addBindValue(eid);
                q.addBindValue(k + 1);
                q.addBindValue(oexml);
                q.exec();
            }
        }
        d.commit();
        db = std::make_unique<BenchDb>(conn);
        db->Refresh();
        ci.customer_id = 1;
        ci.customer = reinterpret_cast<TqorCustomer*>(&customer);
        SetModelCustomerResolver([](TqorCustomer* c) { return reinterpret_cast<BenchCustomer*>(c); });
        SetModelLogSink([](const QString&, TqorLoggingType) {});
    }

    void Build()
    {
        objects.clear();
        modules.clear();
        customer.Elements.clear();
        customer.Modules.clear();
        for (int m = 1; m <= kObjects; ++m) {
            modules.push_back(std::make_unique<TqorModule>(ci, db.get(), RRecordKey{"customer_id;modul_id", {1, m}}));
            customer.Modules.insert(m, modules.back().get());
            for (const auto& e : modules.back()->Elements)
                customer.Elements.insert(e->Id(), e.get());
        }
        for (const auto& m : modules)
            for (const auto& e : m->Elements)
                e->SetModule(m.get());
        for (int o = 1; o <= kObjects; ++o)
            objects.push_back(std::make_unique<TqorObject>(ci, db.get(), RRecordKey{"customer_id;object_id", {1, o}}));
    }

    void Reload()
    {
        for (const auto& o : objects)
            o->LoadData();
    }
};

Installation& Large()
{
    static Installation inst;
    return inst;
}

void BM_BuildModelFromLevel2(benchmark::State& state)
{
    Installation& inst = Large();
    for (auto _ : state)
        inst.Build();
    state.counters["objects"] = double(inst.objects.size());
}
BENCHMARK(BM_BuildModelFromLevel2)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReloadUnchanged(benchmark::State& state)
{
    Installation& inst = Large();
    if (inst.objects.empty())
        inst.Build();
    inst.Reload();
    for (auto _ : state)
        inst.Reload();
}
BENCHMARK(BM_ReloadUnchanged)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The figure that matters, printed plainly.
    Installation& inst = Large();
    if (inst.objects.empty())
        inst.Build();
    inst.Reload();
    QElapsedTimer t;
    t.start();
    constexpr int kRuns = 10;
    for (int i = 0; i < kRuns; ++i)
        inst.Reload();
    std::printf("Reload of %d objects / %d elements, nothing changed: %.2f ms (target < 30 ms)\n", kObjects,
                kObjects * kElementsPerObject, double(t.nsecsElapsed()) / 1e6 / kRuns);
    benchmark::Shutdown();
    return 0;
}

// "Výběr objektů pro KVK" over the large demo installation (2,000 objects,
// 10,000 elements), every object carrying a plan of three points for each
// of its elements, one validation and two device checks: the picker's tree
// as the plan window builds it, beside the floor, the same plans read into
// their records without a tree. Goal: the tree under 500 ms.
#include "bench_large_demo.h"
#include "bench_memory.h"
#include "core/model/u_kvk.h"
#include "core/model/u_qor_customer.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_element.h"
#include "core/rows/u_qor_xml.h"
#include "lab/fm_kvk.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

namespace {

std::unique_ptr<TBenchLargeInstallation> gInstallation;

TqorCustomer* Customer() { return gInstallation->model->Customers().GetItem(0); }

// Every object's plan: each element with three points, one validation, two checks.
void GivePlans()
{
    for (TqorObject* o : Customer()->Objects.Items()) {
        QString calibration;
        for (int i = 0; i < o->ObjectElements.Count(); ++i)
            calibration += QStringLiteral("<calibration oeorder=\"%1\" active=\"True\" interval=\"3\" service=\"8h / 48h\" "
                                          "point0=\"2 °C\" point1=\"5 °C\" point2=\"8 °C\"/>")
                               .arg(o->ObjectElements.GetItem(i)->ElementOrderNumber());
        o->XmlFields()->GetFieldByName(QStringLiteral("plankvk"))->SetValue(
            QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1250\"?><xml><validation><validation name=\"THP\" "
                           "active=\"True\"/></validation><calibration>%1</calibration><btk><btk note=\"leden\" "
                           "active=\"-1\"/></btk><clean><clean note=\"jaro\" active=\"-1\"/></clean></xml>")
                .arg(calibration));
    }
}

void BM_PickerTree(benchmark::State& state)
{
    TfmKVKObjects picker(nullptr);
    int nodes = 0;
    for (auto _ : state) {
        picker.Fill(Customer());
        state.PauseTiming();
        nodes = 0;
        for (QTreeWidgetItemIterator it(picker.tlObjects); *it; ++it)
            ++nodes;
        state.ResumeTiming();
    }
    state.counters["nodes"] = nodes;
}

void BM_PlansOnly(benchmark::State& state)
{
    int points = 0;
    for (auto _ : state) {
        points = 0;
        for (TqorObject* o : Customer()->Objects.Items()) {
            RKVK plan;
            const TqorXMLField* f = o->XmlFields()->GetFieldByName(QStringLiteral("plankvk"));
            LoadKvkSettings(plan, f ? f->AsString() : QString());
            for (const RKVKCalibration& c : plan.calibration)
                points += int(c.Point.size());
        }
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = points;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    gInstallation = std::make_unique<TBenchLargeInstallation>();
    std::printf("objects %d, elements %d\n", gInstallation->counts.Objects, gInstallation->counts.Elements);
    GivePlans();
    benchmark::RegisterBenchmark("KvkPickerTree/goal_under_500ms", BM_PickerTree)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RegisterBenchmark("KvkPlansOnly/reference", BM_PlansOnly)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("peak memory of the process: %.1f MB\n", RssKb("VmHWM:") / 1024.0);
    gInstallation.reset();
    return 0;
}

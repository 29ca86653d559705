// The browse view, the grid adapters and the hardware map on the large demo
// installation (2,000 objects, 10,000 elements, 400 loggers), each beside
// the floor for the same work: a plain loop over the model's lists reading
// the same fields, or the same widgets without the map's logic.
// Targets: SetCustomer under 300 ms (it runs at every customer change), one
// filter keystroke under 30 ms, every cell of the element adapter over
// 10,000 elements under 20 ms, the 400 logger boxes under 100 ms.
#include "bench_large_demo.h"
#include "core/model/u_kvk.h"
#include "core/model/u_qor_customer.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"
#include "views/adapters/u_qor_cx_data_source.h"
#include "views/browse/fr_browse2.h"
#include "views/map/fr_map.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

namespace {

struct Bench : TBenchLargeInstallation {
    TqorCustomer* customer = nullptr;
    std::unique_ptr<TfrBrowse2> browse;
    std::vector<TqorElement*> elements;

    Bench()
    {
        customer = model->Customers().GetItem(0);
        browse = std::make_unique<TfrBrowse2>();
        browse->ShowPlain = [](const QString&) {};
        browse->resize(1600, 1000);
        browse->Initialize();
        browse->SetCustomer(customer);
        for (const auto& d : customer->Dataloggers)
            for (TqorElement* e : d->Elements)
                elements.push_back(e);
    }
    int Objects() const
    {
        int n = 0;
        for (const auto& l : customer->Locations)
            n += l->Objects().Count();
        return n;
    }
};

std::unique_ptr<Bench> gBench;
Bench& B()
{
    if (!gBench)
        gBench = std::make_unique<Bench>();
    return *gBench;
}

// ---- SetCustomer -----------------------------------------------------------
void BM_SetCustomer(benchmark::State& state)
{
    Bench& b = B();
    for (auto _ : state)
        b.browse->SetCustomer(b.customer);
    state.counters["objects"] = b.browse->ObjectsGrid()->rowCount();
    state.counters["plan_rows"] = b.browse->KvkGrid()->rowCount();
}
BENCHMARK(BM_SetCustomer)->Unit(benchmark::kMillisecond);

// The same reads without grids: every field of every object as text, each
// object's plan parsed, each sensor's name and unit read.
void BM_SetCustomer_Floor(benchmark::State& state)
{
    Bench& b = B();
    for (auto _ : state) {
        qsizetype chars = 0;
        for (const auto& l : b.customer->Locations)
            for (const auto& o : l->Objects()) {
                const TqorFields& f = o->qorRecord->FieldList();
                for (int i = 0; i < f.Count(); ++i)
                    chars += f.GetItem(i)->AsString().size();
                RKVK plan;
                LoadKvkSettings(plan, o->XmlFields()->GetFieldByName(QStringLiteral("plankvk"))->AsString());
                for (const auto& oe : o->ObjectElements)
                    chars += oe->XmlFields()->GetFieldByName(QStringLiteral("element_name"))->AsString().size();
            }
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_SetCustomer_Floor)->Unit(benchmark::kMillisecond);

// ---- filter keystroke ------------------------------------------------------
void BM_FilterKeystroke(benchmark::State& state)
{
    Bench& b = B();
    const QString texts[2] = {QStringLiteral("hala 1"), QStringLiteral("hala 12")};
    int i = 0;
    for (auto _ : state)
        b.browse->nxFilter->setText(texts[i++ % 2]);
    state.counters["shown"] = b.browse->VisibleObjectRows();
    b.browse->nxFilter->clear();
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

// The floor: the same search over the objects' field texts, kept upper-cased
// in memory beforehand.
void BM_FilterKeystroke_Floor(benchmark::State& state)
{
    Bench& b = B();
    std::vector<QString> rows;
    for (const auto& l : b.customer->Locations)
        for (const auto& o : l->Objects()) {
            QString t = l->LocationName();
            const TqorFields& f = o->qorRecord->FieldList();
            for (int i = 0; i < f.Count(); ++i)
                t += QChar(0x1F) + f.GetItem(i)->AsString();
            rows.push_back(UpperAZ(t));
        }
    const QString texts[2] = {QStringLiteral("HALA 1"), QStringLiteral("HALA 12")};
    int i = 0;
    for (auto _ : state) {
        const QString& f = texts[i++ % 2];
        int shown = 0;
        for (const QString& r : rows)
            shown += r.contains(f);
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_FilterKeystroke_Floor)->Unit(benchmark::kMillisecond);

// ---- element adapter -------------------------------------------------------
const char* const kElementColumns[] = {"tvELE_element_id", "tvELE_name", "tvELE_element_address", "tvELE_type",
                                       "tvELE_UsedCount"};

void BM_ElementAdapterEveryCell(benchmark::State& state)
{
    Bench& b = B();
    TcxTableView view;
    for (const char* n : kElementColumns)
        view.Columns << TcxColumn{QLatin1String(n), -1, {}};
    TcxDataSource_Element grid(&view, nullptr, false, TcxList<TqorElement>::Of(&b.elements));
    const int rows = grid.rowCount(), cols = grid.columnCount();
    for (auto _ : state) {
        qsizetype chars = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                chars += grid.data(grid.index(r, c), Qt::DisplayRole).toString().size();
        benchmark::DoNotOptimize(chars);
    }
    state.counters["cells"] = double(rows) * cols;
}
BENCHMARK(BM_ElementAdapterEveryCell)->Unit(benchmark::kMillisecond);

// The floor: the same fields read straight from the elements' rows.
void BM_ElementAdapterEveryCell_Floor(benchmark::State& state)
{
    Bench& b = B();
    std::vector<int> pos;
    const TqorFields& first = b.elements.front()->qorRecord->FieldList();
    for (const char* n : {"element_id", "name", "element_address", "type"})
        pos.push_back(first.IndexOf(QLatin1String(n)));
    for (auto _ : state) {
        qsizetype chars = 0;
        for (const TqorElement* e : b.elements) {
            const TqorFields& f = e->qorRecord->FieldList();
            for (int p : pos)
                chars += f.GetItem(p)->AsString().size();
            chars += QString::number(e->UsedCount()).size();
        }
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_ElementAdapterEveryCell_Floor)->Unit(benchmark::kMillisecond);

// ---- the map's boxes -------------------------------------------------------
void BM_MapBoxes(benchmark::State& state)
{
    Bench& b = B();
    QWidget host;
    host.resize(1600, 1000);
    TfrMap map(&host, b.customer);
    map.setGeometry(host.rect());
    int n = 0;
    for (auto _ : state) {
        map.ClearMapObjects();
        n = 0;
        for (const auto& d : b.customer->Dataloggers)
            map.AddMapObject(b.customer, d.get(), 0, n++);
    }
    state.counters["boxes"] = n;
}
BENCHMARK(BM_MapBoxes)->Unit(benchmark::kMillisecond);

// The floor: as many plain child widgets, placed at the same stored rectangles.
void BM_MapBoxes_Floor(benchmark::State& state)
{
    Bench& b = B();
    QWidget host;
    host.resize(1600, 1000);
    for (auto _ : state) {
        qDeleteAll(host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        for (const auto& d : b.customer->Dataloggers) {
            auto* w = new QWidget(&host);
            w->setGeometry(MapObjectStoredRect(d.get()));
        }
    }
}
BENCHMARK(BM_MapBoxes_Floor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetModelLogSink([](const QString&, TqorLoggingType) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gBench.reset();  // widgets go before the application
    return 0;
}

// Reloading the XML settings of 10,000 rows, as every model reload does:
// once with no document changed (the checksum skips them), and once with
// every document changed (each one parsed), reported side by side.

#include "core/rows/u_qor_xml.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kRows = 10000;

// A full object-element document as the model writes it.
QString Document(int row, int variant)
{
    TqorXmlRecord rec(0, 2);
    rec.XmlCfg = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1250\"?><xml></xml>");
    rec.LoadData();
    for (int i = 0; i < rec.FieldList().Count(); ++i) {
        TqorXMLField* f = rec.FieldList().GetItem(i);
        f->SetAsInteger(row % 97 + i + variant);
        f->Description = QStringLiteral("Nastavení čidla %1").arg(f->Name);
    }
    rec.SaveData();
    return rec.XmlCfg;
}

struct Rows {
    std::vector<std::unique_ptr<TqorXmlRecord>> records;
    std::vector<QString> texts[2];
    qint64 chars = 0;

    Rows()
    {
        for (int r = 0; r < kRows; ++r) {
            texts[0].push_back(Document(r, 0));
            texts[1].push_back(Document(r, 1));
            auto rec = std::make_unique<TqorXmlRecord>(0, 2);
            rec->XmlCfg = texts[0].back();
            rec->LoadData();
            records.push_back(std::move(rec));
            chars += texts[0].back().size();
        }
    }
};

Rows& Data()
{
    static Rows rows;
    return rows;
}

// The cache hands over a new string with the same text on every reload.
QString FreshCopy(const QString& s)
{
    return QString(s.constData(), s.size());
}

// The model hands over the string its row field holds; an unchanged row
// keeps the very same string.
void BM_ReloadUnchanged(benchmark::State& state)
{
    Rows& rows = Data();
    int parsed = 0;
    for (auto _ : state) {
        for (int r = 0; r < kRows; ++r) {
            rows.records[size_t(r)]->XmlCfg = rows.texts[0][size_t(r)];
            parsed += rows.records[size_t(r)]->LoadData();
        }
    }
    if (parsed != 0)
        state.SkipWithError("an unchanged document was parsed");
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_ReloadUnchanged)->Unit(benchmark::kMillisecond);

// Worst case of an unchanged reload: every text arrives as a new string
// with the same content (checksum and comparison over every character).
void BM_ReloadUnchangedFreshCopies(benchmark::State& state)
{
    Rows& rows = Data();
    std::vector<QString> fresh;
    for (const QString& t : rows.texts[0])
        fresh.push_back(FreshCopy(t));
    int parsed = 0;
    for (auto _ : state) {
        for (int r = 0; r < kRows; ++r) {
            rows.records[size_t(r)]->XmlCfg = fresh[size_t(r)];
            parsed += rows.records[size_t(r)]->LoadData();
        }
    }
    if (parsed != 0)
        state.SkipWithError("an unchanged document was parsed");
    state.counters["rows"] = kRows;
}
void BM_ChecksumOnly(benchmark::State& state)
{
    Rows& rows = Data();
    unsigned sum = 0;
    for (auto _ : state)
        for (int r = 0; r < kRows; ++r)
            sum += TqorXmlRecord::TextCrc16(rows.texts[0][size_t(r)]);
    benchmark::DoNotOptimize(sum);
    state.counters["chars_per_row"] = double(rows.chars) / kRows;
}
BENCHMARK(BM_ChecksumOnly)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ReloadUnchangedFreshCopies)->Unit(benchmark::kMillisecond);

void BM_ReloadAllChanged(benchmark::State& state)
{
    Rows& rows = Data();
    int variant = 1;
    for (auto _ : state) {
        for (int r = 0; r < kRows; ++r) {
            rows.records[size_t(r)]->XmlCfg = rows.texts[variant][size_t(r)];
            rows.records[size_t(r)]->LoadData();
        }
        variant ^= 1;
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_ReloadAllChanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

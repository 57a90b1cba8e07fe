// Reading a result page and writing documents, each beside the JSON library's own work on the
// same text or value (its parser, its dump), which no reader or writer can go below.
#include "platform/json/json.hpp"
#include "platform/json/value_reader.hpp"
#include "trace_documents.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace larkspur::bench {
namespace {

namespace json = platform::json;

// A full page: 200 documents of about 2 KB, some 400 KB of text.
const std::string& page_text() {
    static const std::string text = [] {
        Json documents = Json::array();
        for (int i = 0; i < 200; ++i) documents.push_back(trace_document(0, i, i));
        return Json{{"_rid", "Lk0AAA=="}, {"Documents", documents}, {"_count", 200}}.dump();
    }();
    return text;
}

void BM_PageRead(benchmark::State& state) {
    for (auto _ : state) {
        auto page = json::parse_json(page_text());
        std::vector<Json> records = std::move((*page)["Documents"].get_ref<Json::array_t&>());
        benchmark::DoNotOptimize(records.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page_text().size()));
}
BENCHMARK(BM_PageRead)->Unit(benchmark::kMicrosecond);

void BM_PageReadFloorLibraryParse(benchmark::State& state) {
    for (auto _ : state) {
        Json page = Json::parse(page_text(), nullptr, false);
        benchmark::DoNotOptimize(&page);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page_text().size()));
}
BENCHMARK(BM_PageReadFloorLibraryParse)->Unit(benchmark::kMicrosecond);

void BM_WriteCompact(benchmark::State& state) {
    const Json page = Json::parse(page_text());
    for (auto _ : state) benchmark::DoNotOptimize(json::write_compact(page));
}
BENCHMARK(BM_WriteCompact)->Unit(benchmark::kMicrosecond);

void BM_WritePretty(benchmark::State& state) {
    const Json page = Json::parse(page_text());
    for (auto _ : state) benchmark::DoNotOptimize(json::write_pretty(page));
}
BENCHMARK(BM_WritePretty)->Unit(benchmark::kMicrosecond);

void BM_WriteFloorLibraryDump(benchmark::State& state) {
    const Json page = Json::parse(page_text());
    for (auto _ : state) benchmark::DoNotOptimize(page.dump(2));
}
BENCHMARK(BM_WriteFloorLibraryDump)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace larkspur::bench

BENCHMARK_MAIN();

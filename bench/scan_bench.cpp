// The schema scan of a gateway account of 50 containers (20 documents of about 2 KB each):
// wall time per scan, and HTTP requests and TLS connections per scan as counters. The floor is
// 1 request for the databases, 1 per database, 2 per container and one connection in all.
#include "services/cosmos/scan.hpp"
#include "test_support/stub_az.hpp"
#include "test_support/temp_home.hpp"
#include "test_support/test_gateway.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace larkspur::test_support;
using Json = larkspur::platform::json::Json;

constexpr int kDatabases = 5;
constexpr int kContainersPerDatabase = 10;
constexpr int kDocumentsPerContainer = 20;

Json document(int container, int index) {
    Json facts = Json::object();
    for (int i = 0; i < 12; ++i) {
        facts["fact" + std::to_string(i)] =
            "value " + std::to_string(container * 100 + index) + " " + std::string(100, static_cast<char>('a' + i));
    }
    return {
        {"id", "doc-" + std::to_string(container) + "-" + std::to_string(index)},
        {"pk", "tenant-" + std::to_string(index % 4)},
        {"correlationId", "flow-" + std::to_string(index)},
        {"timestamp", "2024-05-01T12:00:" + std::to_string(10 + index) + "Z"},
        {"status", index % 5 == 0 ? "failed" : "ok"},
        {"amount", index * 1.25},
        {"facts", facts},
    };
}

// The account's data folder. It, a temporary home and the signed-in stub az last until the
// program ends.
fs::path write_account() {
    static const TempHome home("scan-bench-home");
    static const StubAz az(StubAz::Start::SignedIn);
    static const TempFolder dir("scan-bench");
    for (int d = 0; d < kDatabases; ++d) {
        for (int c = 0; c < kContainersPerDatabase; ++c) {
            Json documents = Json::array();
            const int container = d * kContainersPerDatabase + c;
            for (int i = 0; i < kDocumentsPerContainer; ++i) {
                documents.push_back(document(container, i));
            }
            write_container(dir / "data", "db" + std::to_string(d), "container" + std::to_string(c), documents);
        }
    }
    return dir / "data";
}

void scan_account_of_50_containers(benchmark::State& state) {
    static const fs::path data = write_account();
    auto gateway = start_test_gateway(data);
    std::uint64_t requests = 0;
    std::uint64_t connections = 0;
    for (auto _ : state) {
        gateway->reset_counters();
        auto schemas = larkspur::services::cosmos::scan_account(gateway->endpoint());
        if (!schemas || schemas->size() != kDatabases * kContainersPerDatabase) {
            state.SkipWithError(schemas ? "wrong number of schemas" : schemas.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(schemas);
        requests += gateway->counters().requests;
        connections += gateway->counters().connections;
    }
    state.counters["requests"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kAvgIterations);
    state.counters["connections"] =
        benchmark::Counter(static_cast<double>(connections), benchmark::Counter::kAvgIterations);
}
BENCHMARK(scan_account_of_50_containers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

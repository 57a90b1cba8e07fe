// The schema scan of a gateway account of 50 containers (20 documents of about 2 KB each):
// wall time per scan, and HTTP requests and TLS connections per scan as counters. The floor is
// 1 request for the databases, 1 per database, 2 per container and one connection in all.
// Then the reading of an account's scan cache file, as the Home screen does when the account
// opens: the payload account (bodies of 1.5 MiB) as scanned now and as it was cached when every
// sampled text was recorded, beside the 50-container account.
#include "services/cosmos/scan.hpp"
#include "services/local_store/scan_cache.hpp"
#include "test_support/payload_account.hpp"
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

// The cache file of the account in `data`, scanned once; with `record_bodies` the payload
// account's bodies are recorded whole, as the scan once did.
std::string cached_endpoint(const fs::path& data, bool record_bodies) {
    auto gateway = start_test_gateway(data);
    auto schemas = larkspur::services::cosmos::scan_account(gateway->endpoint());
    if (!schemas) return {};
    if (record_bodies) {
        for (auto& schema : *schemas) {
            for (auto& field : schema.fields) {
                if (field.name != "body") continue;
                for (int i = 0; i < kDocumentsPerContainer; ++i)
                    field.values.insert(payload_text(i, PayloadAccountShape{}.payload_bytes));
                field.distinct = field.values.size();
            }
        }
    }
    const std::string endpoint = gateway->endpoint() + (record_bodies ? "recorded" : "");
    larkspur::services::local_store::save_cached_scan(endpoint, *schemas);
    return endpoint;
}

void load_cache(benchmark::State& state, const std::string& endpoint) {
    const auto bytes = fs::file_size(larkspur::services::local_store::scan_cache_path(endpoint));
    for (auto _ : state) {
        auto cached = larkspur::services::local_store::load_cached_scan(endpoint);
        if (!cached) {
            state.SkipWithError("no cache");
            break;
        }
        benchmark::DoNotOptimize(cached);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

void load_cache_of_50_containers(benchmark::State& state) {
    static const std::string endpoint = cached_endpoint(write_account(), false);
    load_cache(state, endpoint);
}
BENCHMARK(load_cache_of_50_containers)->Unit(benchmark::kMillisecond);

fs::path write_payload_data() {
    (void)write_account();  // for its temporary home and signed-in stub az
    static const TempFolder dir("scan-bench-payload");
    write_payload_account(dir / "data");
    return dir / "data";
}

// Argument 0: as scanned now; 1: every body recorded.
void load_cache_of_payload_account(benchmark::State& state) {
    static const fs::path data = write_payload_data();
    static const std::string scanned = cached_endpoint(data, false);
    static const std::string recorded = cached_endpoint(data, true);
    load_cache(state, state.range(0) == 0 ? scanned : recorded);
}
BENCHMARK(load_cache_of_payload_account)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

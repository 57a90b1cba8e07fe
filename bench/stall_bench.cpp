// A follow and a scan of the demo account (tests/fixtures/demo) against an endpoint that stopped
// answering, as a dropped VPN leaves a kept connection: our gateway answering every request one
// byte a second, or stalling in the middle of every body. The floor is the same follow or scan
// against the gateway answering as usual. The program's own limits are in force, so one
// iteration of a stalled case takes what the user would wait for.
#include "services/cosmos/scan.hpp"
#include "services/discover/discovery.hpp"
#include "services/trace/run.hpp"
#include "test_support/stub_az.hpp"
#include "test_support/temp_home.hpp"
#include "test_support/test_gateway.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace account = larkspur::test_support;
namespace cosmos = larkspur::services::cosmos;
namespace discover = larkspur::services::discover;
namespace trace = larkspur::services::trace;
using larkspur::tools::cosmos_gateway::Stall;

// Order 0101: a flow that reached every container on the key's path.
constexpr const char* kValue = "20260302-0101-4a4b-8667-ca5b2cbc5d7a";

account::fs::path demo_data() { return account::fs::path(LARKSPUR_SOURCE_DIR) / "tests/fixtures/demo"; }

struct Demo {
    std::vector<std::string> containers{};  // every container, in scan order (the first three on the key)
    trace::TraceSetupChoice setup{};
};

// The account scanned and analysed once over a gateway answering as usual.
const Demo& demo() {
    static const Demo made = [] {
        static const account::TempHome home("stall-bench-home");
        static const account::StubAz az(account::StubAz::Start::SignedIn);
        const auto gateway = account::start_test_gateway(demo_data());
        const auto schemas = cosmos::scan_account(gateway->endpoint());
        if (!schemas) throw std::runtime_error("scan: " + schemas.error());
        const discover::LinkDiscovery links = discover::discover_links(*schemas);
        if (links.keys.empty() || links.order_by.empty()) throw std::runtime_error("the demo account gave no key");
        return Demo{.containers = links.containers,
                    .setup = {.key = links.keys.front(), .value = kValue, .order_by = links.order_by.front().field}};
    }();
    return made;
}

Stall stall_of(const benchmark::State& state) { return static_cast<Stall>(state.range(1)); }

void name_stall(benchmark::State& state) {
    const char* names[] = {"answering", "trickled", "mid-body"};
    state.SetLabel(names[state.range(1)]);
}

// One follow over the first `range(0)` containers of the account, as the Home screen passes them.
void BM_Follow(benchmark::State& state) {
    const Demo& account = demo();
    const auto count = static_cast<std::size_t>(state.range(0));
    if (account.containers.size() < count) {
        state.SkipWithError("the demo account has fewer containers");
        return;
    }
    const std::vector<std::string> containers(account.containers.begin(), account.containers.begin() + count);
    const auto gateway = account::start_test_gateway(demo_data(), {.stall = stall_of(state)});
    std::size_t failed = 0;
    std::uint64_t requests = 0;
    for (auto _ : state) {
        gateway->reset_counters();
        const trace::TraceResult result = trace::follow_value(gateway->endpoint(), containers, account.setup);
        failed =
            static_cast<std::size_t>(std::ranges::count(result.lanes, trace::LaneState::Failed, &trace::Lane::state));
        requests = gateway->counters().requests;
        benchmark::DoNotOptimize(result);
    }
    name_stall(state);
    state.counters["failed_lanes"] = static_cast<double>(failed);
    state.counters["requests"] = static_cast<double>(requests);
}
BENCHMARK(BM_Follow)
    ->ArgsProduct({{3, 8}, {0}})
    ->ArgNames({"containers", "stall"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Follow)
    ->ArgsProduct({{3, 8}, {1, 2}})
    ->ArgNames({"containers", "stall"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_Scan(benchmark::State& state) {
    (void)demo();
    const auto gateway = account::start_test_gateway(demo_data(), {.stall = stall_of(state)});
    bool failed = false;
    for (auto _ : state) {
        const auto schemas = cosmos::scan_account(gateway->endpoint());
        failed = !schemas;
        benchmark::DoNotOptimize(schemas);
    }
    name_stall(state);
    state.counters["failed"] = failed ? 1 : 0;
}
BENCHMARK(BM_Scan)->ArgsProduct({{0}, {0}})->ArgNames({"", "stall"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scan)
    ->ArgsProduct({{0}, {1, 2}})
    ->ArgNames({"", "stall"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

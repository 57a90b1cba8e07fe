// One working session on a gateway account of 5 containers, as a user has it: two account
// windows opened at once (two scans side by side), then three rounds of a suggestion search and
// a follow, with a stub az whose token run takes as long as the real CLI's (1.5 s) or no time.
// Counters: az token runs and HTTP requests per session. Two forms of the CLI's answer: with
// `expires_on` (a current CLI) and with only the local-time `expiresOn` (Debian's 2.45).
// The floor is BM_OneTokenRun (the one token run a session cannot do without) plus the session
// with an az that answers at once.
#include "platform/process/process.hpp"
#include "services/cosmos/scan.hpp"
#include "services/trace/run.hpp"
#include "services/trace/suggest.hpp"
#include "test_support/stub_az.hpp"
#include "test_support/temp_home.hpp"
#include "test_support/test_gateway.hpp"

#include <benchmark/benchmark.h>

#include <ctime>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace test_support = larkspur::test_support;
namespace cosmos = larkspur::services::cosmos;
namespace discover = larkspur::services::discover;
namespace trace = larkspur::services::trace;
using larkspur::platform::json::Json;

enum class CliForm { EpochSeconds, LocalTimeOnly };

const std::vector<std::string> kContainers = {"shop/orders", "shop/payments", "shop/refunds", "logistics/shipments",
                                              "logistics/returns"};

Json flow_documents(int container) {
    Json documents = Json::array();
    for (int i = 0; i < 20; ++i) {
        documents.push_back({{"id", "doc-" + std::to_string(container) + "-" + std::to_string(i)},
                             {"pk", "p" + std::to_string(i % 3)},
                             {"correlationId", "flow-" + std::to_string(1000 + i)},
                             {"ts", "2024-05-01T12:00:" + std::to_string(10 + i) + "Z"},
                             {"status", i % 7 == 0 ? "failed" : "ok"}});
    }
    return documents;
}

struct Session {
    test_support::TempFolder dir{"session-bench"};
    test_support::TempHome home{"session-bench-home"};
    std::optional<test_support::StubAz> az{};
    std::unique_ptr<test_support::gateway::Gateway> gateway{};
};

Session& session() {
    static Session made;
    static const bool started = [] {
        Session& s = made;
        for (std::size_t i = 0; i < kContainers.size(); ++i) {
            const auto slash = kContainers[i].find('/');
            test_support::write_container(s.dir / "data", kContainers[i].substr(0, slash),
                                          kContainers[i].substr(slash + 1), flow_documents(static_cast<int>(i)), 2);
        }
        s.gateway = test_support::start_test_gateway(s.dir / "data");
        return true;
    }();
    (void)started;
    return made;
}

// The stub az signed in, answering in the CLI's `form` after `delay_ms`.
void use_az(Session& s, CliForm form, long delay_ms) {
    s.az.reset();
    s.az.emplace(test_support::StubAz::Start::SignedIn);
    const auto answers = s.az->answers();
    const std::string token = test_support::kTestToken;
    test_support::write_file(answers / "account-get-access-token.stdout",
                             form == CliForm::EpochSeconds
                                 ? R"({"accessToken":")" + token + R"(","expiresOn":")" +
                                       test_support::cli_local_time(std::chrono::hours(1)) + R"(","expires_on":)" +
                                       std::to_string(std::time(nullptr) + 3600) + "}"
                                 : R"({"accessToken":")" + token + R"(","expiresOn":")" +
                                       test_support::cli_local_time(std::chrono::hours(1)) + R"("})");
    if (delay_ms > 0) {
        test_support::write_file(answers / "account-get-access-token.delay", std::to_string(delay_ms / 1000.0));
    }
}

discover::KeyCandidate correlation_key() {
    discover::KeyCandidate key;
    key.id = kContainers.front() + "\u0001correlationId";
    key.name = "correlationId";
    for (const auto& container : kContainers) {
        key.entries.push_back(
            {.container = container, .field = "correlationId", .seen_in = 20, .sampled_docs = 20, .distinct = 20});
    }
    return key;
}

// True when every step gave what the account holds.
bool run_session(const std::string& endpoint) {
    auto first = std::async(std::launch::async, [&] { return cosmos::scan_account(endpoint); });
    auto second = std::async(std::launch::async, [&] { return cosmos::scan_account(endpoint); });
    auto scans_ok = [](auto& scan) {
        auto schemas = scan.get();
        return schemas && schemas->size() == kContainers.size();
    };
    const bool scanned = scans_ok(first) && scans_ok(second);
    bool found = scanned;
    const auto key = correlation_key();
    for (int round = 0; round < 3; ++round) {
        const std::string value = "flow-" + std::to_string(1003 + round);
        found = found && !trace::suggest_values(endpoint, kContainers, key, value).empty();
        const trace::TraceResult result =
            trace::follow_value(endpoint, kContainers, {.key = key, .value = value, .order_by = "ts", .label = "id"});
        found = found && result.total == kContainers.size();
    }
    return found;
}

void BM_Session(benchmark::State& state) {
    Session& s = session();
    const auto form = static_cast<CliForm>(state.range(0));
    use_az(s, form, state.range(1));
    std::uint64_t requests = 0;
    std::uint64_t token_runs = 0;
    for (auto _ : state) {
        larkspur::platform::cosmos_client::forget_tokens();  // each session starts signed in afresh
        s.gateway->reset_counters();
        const std::size_t runs_before = test_support::line_count(s.az->log());
        if (!run_session(s.gateway->endpoint())) {
            state.SkipWithError("a step of the session failed");
            return;
        }
        token_runs += test_support::line_count(s.az->log()) - runs_before;
        requests += s.gateway->counters().requests;
    }
    state.counters["az_runs"] = benchmark::Counter(static_cast<double>(token_runs), benchmark::Counter::kAvgIterations);
    state.counters["requests"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Session)
    ->ArgNames({"local_time_only", "az_ms"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1500})
    ->Args({1, 1500})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One token run of the 1.5 s stub az by itself.
void BM_OneTokenRun(benchmark::State& state) {
    Session& s = session();
    use_az(s, CliForm::EpochSeconds, 1500);
    for (auto _ : state) {
        auto run = larkspur::platform::process::run_to_end(
            "az", {"account", "get-access-token", "--output", "json", "--scope", "https://cosmos.azure.com/.default"});
        if (!run || run->exit_code != 0) {
            state.SkipWithError("the stub az failed");
            return;
        }
    }
}
BENCHMARK(BM_OneTokenRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// "Follow →" on the demo account (tests/fixtures/demo) served by our gateway in this process:
// the whole follow as the Home screen runs it (the token, cached since the scan, then the queries),
// against the floor of the same requests sent by a bare libcurl client on one connection, which
// is the gateway's own time plus loopback; and the first render of the trace view for the
// result, in the headless host, with the JSON the page would receive.
#include "platform/ui/headless/manual_executor.hpp"
#include "platform/ui/ui.hpp"
#include "screens/trace_view/trace_view.hpp"
#include "services/cosmos/scan.hpp"
#include "services/discover/discovery.hpp"
#include "services/trace/query.hpp"
#include "services/trace/run.hpp"
#include "test_support/stub_az.hpp"
#include "test_support/temp_home.hpp"
#include "test_support/test_gateway.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace account = larkspur::test_support;
namespace cosmos = larkspur::services::cosmos;
namespace discover = larkspur::services::discover;
namespace trace = larkspur::services::trace;
namespace ui = larkspur::platform::ui;
using larkspur::platform::json::Json;
using larkspur::screens::trace_view::TraceView;

// Order 0101: a flow that reached every container on the key's path.
constexpr const char* kValue = "20260302-0101-4a4b-8667-ca5b2cbc5d7a";
// As many fact fields as the Home screen passes.
constexpr std::size_t kFacts = 6;

struct Demo {
    std::unique_ptr<account::gateway::Gateway> gateway{};
    std::vector<std::string> containers{};
    trace::TraceSetupChoice setup{};
};

// The account scanned and analysed once, and the choices the Home screen would preselect.
Demo& demo() {
    static Demo made = [] {
        // A temporary home and the signed-in stub az until the program ends.
        static const account::TempHome home("follow-bench-home");
        static const account::StubAz az(account::StubAz::Start::SignedIn);
        Demo demo{.gateway =
                      account::start_test_gateway(account::fs::path(LARKSPUR_SOURCE_DIR) / "tests/fixtures/demo")};
        const auto schemas = cosmos::scan_account(demo.gateway->endpoint());
        if (!schemas) throw std::runtime_error("scan: " + schemas.error());
        const discover::LinkDiscovery links = discover::discover_links(*schemas);
        if (links.keys.empty() || links.order_by.empty() || links.rows.empty()) {
            throw std::runtime_error("the demo account gave no key, order or rows field");
        }
        demo.containers = links.containers;
        demo.setup = {.key = links.keys.front(),
                      .value = kValue,
                      .order_by = links.order_by.front().field,
                      .label = links.rows.front().field};
        for (std::size_t i = 0; i < links.rows.size() && i < kFacts; ++i)
            demo.setup.facts.push_back(links.rows[i].field);
        return demo;
    }();
    return made;
}

void count_requests(benchmark::State& state, std::uint64_t requests, std::uint64_t connections) {
    state.counters["requests"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kAvgIterations);
    state.counters["connections"] =
        benchmark::Counter(static_cast<double>(connections), benchmark::Counter::kAvgIterations);
}

void BM_FollowValue(benchmark::State& state) {
    Demo& account = demo();
    std::uint64_t requests = 0;
    std::uint64_t connections = 0;
    std::uint64_t documents = 0;
    for (auto _ : state) {
        account.gateway->reset_counters();
        const trace::TraceResult result =
            trace::follow_value(account.gateway->endpoint(), account.containers, account.setup);
        requests += account.gateway->counters().requests;
        connections += account.gateway->counters().connections;
        documents = result.total;
        benchmark::DoNotOptimize(result);
    }
    count_requests(state, requests, connections);
    state.counters["documents"] = static_cast<double>(documents);
}
BENCHMARK(BM_FollowValue)->Unit(benchmark::kMillisecond)->UseRealTime();

// The follow's exact pass over a fresh client whose token is already there: the same requests
// as the raw client's below, with our client and the trace built from the documents.
void BM_FollowQueries(benchmark::State& state) {
    Demo& account = demo();
    for (auto _ : state) {
        state.PauseTiming();
        auto client = cosmos::make_client(account.gateway->endpoint());
        if (!client) {
            state.SkipWithError(client.error().c_str());
            break;
        }
        state.ResumeTiming();
        const trace::TraceResult result = trace::run_trace(account.setup, *client, account.containers, false);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_FollowQueries)->Unit(benchmark::kMillisecond)->UseRealTime();

// The client alone: every follow builds one, and takes the token the scan left in the cache.
void BM_FollowClient(benchmark::State& state) {
    Demo& account = demo();
    for (auto _ : state) {
        auto client = cosmos::make_client(account.gateway->endpoint());
        if (!client) {
            state.SkipWithError(client.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(client);
    }
}
BENCHMARK(BM_FollowClient)->Unit(benchmark::kMillisecond)->UseRealTime();

// One libcurl handle, so one connection: the requests of the follow's exact pass and nothing
// else (no JSON reading beyond the page's item count).
class RawClient {
 public:
    explicit RawClient(std::string endpoint) : m_endpoint(std::move(endpoint)), m_curl(curl_easy_init()) {
        curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &RawClient::on_body);
        curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_body);
        curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &RawClient::on_header);
        curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, &m_continuation);
        curl_easy_setopt(m_curl, CURLOPT_CAINFO, std::getenv("SSL_CERT_FILE"));
    }
    ~RawClient() { curl_easy_cleanup(m_curl); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Every page of `query` over the container until `limit` items or the last page.
    bool query(const std::string& database, const std::string& container, const cosmos::Query& query,
               std::uint64_t limit) {
        const std::string path = "dbs/" + database + "/colls/" + container;
        if (!send(path, {}, nullptr)) return false;
        Json parameters = Json::array();
        for (const auto& parameter : query.parameters)
            parameters.push_back({{"name", parameter.name}, {"value", parameter.value}});
        const std::string body = Json{{"query", query.text}, {"parameters", parameters}}.dump();
        std::uint64_t items = 0;
        std::string continuation;
        do {
            std::vector<std::string> headers = {"x-ms-documentdb-isquery: True", "Content-Type: application/query+json",
                                                "x-ms-documentdb-query-enablecrosspartition: True",
                                                "x-ms-max-item-count: " + std::to_string(limit)};
            if (!continuation.empty()) headers.push_back("x-ms-continuation: " + continuation);
            if (!send(path + "/docs", headers, &body)) return false;
            items += page_count();
            continuation = m_continuation;
        } while (!continuation.empty() && items < limit);
        return true;
    }

 private:
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* body) {
        static_cast<std::string*>(body)->append(data, size * count);
        return size * count;
    }
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* continuation) {
        const std::string line(data, size * count);
        constexpr std::string_view kName = "x-ms-continuation: ";
        if (line.size() > kName.size() && strncasecmp(line.c_str(), kName.data(), kName.size()) == 0) {
            *static_cast<std::string*>(continuation) =
                line.substr(kName.size(), line.find_last_not_of("\r\n") + 1 - kName.size());
        }
        return size * count;
    }

    std::uint64_t page_count() const {
        const auto at = m_body.rfind("\"_count\":");
        return at == std::string::npos ? 0 : std::stoull(m_body.substr(at + 9));
    }

    bool send(const std::string& path, const std::vector<std::string>& extra, const std::string* body) {
        m_body.clear();
        m_continuation.clear();
        char date[64];
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &utc);
        curl_slist* headers = nullptr;
        headers = curl_slist_append(headers, "authorization: type%3Daad%26ver%3D1.0%26sig%3Dlarkspur-test-token");
        headers = curl_slist_append(headers, (std::string("x-ms-date: ") + date).c_str());
        headers = curl_slist_append(headers, "x-ms-version: 2020-07-15");
        headers = curl_slist_append(headers, "Accept: application/json");
        for (const std::string& header : extra) headers = curl_slist_append(headers, header.c_str());
        const std::string url = m_endpoint + path;
        curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, headers);
        if (body != nullptr) {
            curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, body->c_str());
            curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
        } else {
            curl_easy_setopt(m_curl, CURLOPT_HTTPGET, 1L);
        }
        const CURLcode code = curl_easy_perform(m_curl);
        long status = 0;
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        return code == CURLE_OK && status == 200;
    }

    std::string m_endpoint;
    CURL* m_curl;
    std::string m_body;
    std::string m_continuation;
};

void BM_FollowQueriesRawClient(benchmark::State& state) {
    Demo& account = demo();
    std::uint64_t requests = 0;
    std::uint64_t connections = 0;
    for (auto _ : state) {
        account.gateway->reset_counters();
        RawClient client(account.gateway->endpoint());
        for (const std::string& path : account.containers) {
            const auto name = trace::split_container_path(path);
            const auto* entry = name ? trace::key_entry_for(account.setup.key, path) : nullptr;
            if (entry == nullptr) continue;
            if (!client.query(name->database, name->container, trace::follow_query(entry->field, kValue, false),
                              trace::kTraceLimit)) {
                state.SkipWithError(("a raw request to " + path + " failed").c_str());
                return;
            }
        }
        requests += account.gateway->counters().requests;
        connections += account.gateway->counters().connections;
    }
    count_requests(state, requests, connections);
}
BENCHMARK(BM_FollowQueriesRawClient)->Unit(benchmark::kMillisecond)->UseRealTime();

// The trace view of the follow's result, first render and its edit stream, as the Home
// screen hands it over once the follow is done.
void BM_TraceViewOfFollow(benchmark::State& state) {
    Demo& account = demo();
    const trace::TraceResult result =
        trace::follow_value(account.gateway->endpoint(), account.containers, account.setup);
    ui::headless::ManualExecutor executor;
    std::size_t bytes = 0;
    const ui::WindowHost host{.apply_edits = [&bytes](const ui::PageBatch& batch) {
        bytes = 0;
        for (const ui::PagePart& part : batch) bytes += part.text.size();
    }};
    for (auto _ : state) {
        auto window = ui::mount_window(
            executor.executor(), host,
            TraceView({.result = result,
                       .rules = {{.field = "status", .display = "status", .value = "failed"}},
                       .rows_options = {{.value = account.setup.label, .text = account.setup.label}}}));
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["edit_bytes"] = static_cast<double>(bytes);
    state.counters["documents"] = static_cast<double>(result.total);
}
BENCHMARK(BM_TraceViewOfFollow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

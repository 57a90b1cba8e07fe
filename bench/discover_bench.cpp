// Time of one link analysis over synthetic accounts of 20, 100 and 400 containers with 30 fields
// each: system properties, a correlation id under three spellings in most containers, shared
// customer references, timestamps, statuses and a vocabulary of domain fields. Two value
// profiles: up to 20 values a field, as a scan of 20 documents gives, and up to 256, the most a
// field records (a cache file may hold that many).
#include "services/discover/discovery.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using larkspur::services::local_store::ContainerSchema;
using larkspur::services::local_store::FieldInfo;

constexpr int kFieldsPerContainer = 30;
constexpr int kVocabulary = 80;

FieldInfo make_field(std::string name, std::vector<std::string> types, std::set<std::string> values,
                     std::uint64_t seen_in) {
    const std::uint64_t distinct = values.size();
    return FieldInfo{.name = std::move(name),
                     .types = std::move(types),
                     .seen_in = seen_in,
                     .distinct = distinct,
                     .values = std::move(values)};
}

class AccountMaker {
 public:
    AccountMaker(unsigned seed, int max_values) : m_random(seed), m_max_values(max_values) {}

    std::vector<ContainerSchema> account(int containers) {
        std::vector<ContainerSchema> schemas;
        for (int c = 0; c < containers; ++c) schemas.push_back(container(c));
        return schemas;
    }

 private:
    int below(int bound) { return static_cast<int>(m_random() % static_cast<unsigned>(bound)); }
    int value_count() { return 1 + below(m_max_values); }

    std::set<std::string> texts(int count, auto&& make) {
        std::set<std::string> values;
        for (int i = 0; i < count; ++i) values.insert(make(i));
        return values;
    }

    ContainerSchema container(int c) {
        std::vector<FieldInfo> fields;
        const std::uint64_t docs = 20;
        auto add = [&](std::string name, std::vector<std::string> types, std::set<std::string> values) {
            fields.push_back(make_field(std::move(name), std::move(types), std::move(values), 10 + below(11)));
        };
        add("_ts", {"number"}, texts(20, [&](int) { return fmt::format("{}", 1'700'000'000 + below(1'000'000)); }));
        for (const char* system : {"_rid", "_self", "_etag"}) {
            add(system, {"string"}, texts(20, [&](int i) { return fmt::format("{}-{}-{}", system, c, i); }));
        }
        add("_attachments", {"string"}, {"attachments/"});
        add("id", {"string"}, texts(value_count(), [&](int i) {
                return fmt::format("{:08x}-{:04x}-4c2d-a716-{:012x}", c, i, m_random());
            }));
        // Most containers carry the flow's correlation id, under one of three spellings.
        if (below(10) < 7) {
            static const char* const kSpellings[] = {"correlationId", "CorrelationId", "flowRef"};
            add(kSpellings[below(3)], {"string"},
                texts(value_count(), [&](int) { return fmt::format("3f2a9c1e-77b0-4c2d-a716-{:012}", below(2000)); }));
        }
        add("createdAt", {"string"}, texts(value_count(), [&](int) {
                return fmt::format("2024-{:02}-{:02}T{:02}:00:00Z", 1 + below(12), 1 + below(28), below(24));
            }));
        add("status", {"string"}, texts(1 + below(5), [&](int i) { return fmt::format("state{}", i); }));
        while (fields.size() < kFieldsPerContainer) {
            const int word = below(kVocabulary);
            const std::string name = fmt::format("field{}", word);
            if (std::ranges::any_of(fields, [&](const FieldInfo& f) { return f.name == name; })) continue;
            switch (word % 3) {
            case 0:  // references into a pool shared by every container, under many names
                add(name, {"string"}, texts(value_count(), [&](int) { return fmt::format("CUST{:08}", below(5000)); }));
                break;
            case 1:  // small numbers
                add(name, {"number"}, texts(value_count(), [&](int) { return fmt::format("{}", below(1000)); }));
                break;
            default:  // free texts of this container only
                add(name, {"string", "null"},
                    texts(value_count(), [&](int i) { return fmt::format("note {} {} {}", c, word, i); }));
            }
        }
        return ContainerSchema{.database = fmt::format("db{}", c % 4),
                               .container = fmt::format("container-{:03}", c),
                               .sampled_docs = docs,
                               .fields = std::move(fields)};
    }

    std::mt19937 m_random;
    int m_max_values;
};

void run_discovery(benchmark::State& state, int max_values) {
    const auto containers = static_cast<int>(state.range(0));
    const std::vector<ContainerSchema> schemas = AccountMaker(20240117, max_values).account(containers);
    std::size_t keys = 0;
    for (auto _ : state) {
        const auto discovery = larkspur::services::discover::discover_links(schemas);
        keys = discovery.keys.size();
        benchmark::DoNotOptimize(discovery);
    }
    state.counters["keys"] = static_cast<double>(keys);
    state.SetComplexityN(containers);
}
void BM_DiscoverLinksScanSized(benchmark::State& state) { run_discovery(state, 20); }
void BM_DiscoverLinksFullSets(benchmark::State& state) { run_discovery(state, 256); }

// With --benchmark_repetitions, the fastest run is the one least disturbed by other work on a
// shared machine.
double fastest(const std::vector<double>& times) { return *std::ranges::min_element(times); }

// 20, 100 and 400 containers, each run's fastest repetition reported beside the complexity fit.
void account_sizes(benchmark::internal::Benchmark* sizes) {
    sizes->Arg(20)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond)->Complexity();
    sizes->ComputeStatistics("min", fastest);
}

BENCHMARK(BM_DiscoverLinksScanSized)->Apply(account_sizes);
BENCHMARK(BM_DiscoverLinksFullSets)->Apply(account_sizes);

}  // namespace

BENCHMARK_MAIN();

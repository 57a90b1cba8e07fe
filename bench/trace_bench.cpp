// The trace engine on 20 containers of 200 documents of about 2 KB: turning documents into
// events, and ordering the events of every lane and then the lanes.
#include "services/trace/event.hpp"
#include "services/trace/order.hpp"

#include "bench/trace_documents.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace larkspur::services::trace;

constexpr int kContainers = 20;
constexpr int kDocumentsPerContainer = 200;

// Times run backwards in some containers so that the sorts have work to do.
Json document(int container, int index) {
    const int second = container % 2 == 0 ? index : kDocumentsPerContainer - index;
    return larkspur::bench::trace_document(container, index, second);
}

std::vector<std::vector<Json>> containers() {
    std::vector<std::vector<Json>> all(kContainers);
    for (int c = 0; c < kContainers; ++c) {
        for (int i = 0; i < kDocumentsPerContainer; ++i) all[c].push_back(document(c, i));
    }
    return all;
}

TraceSetupChoice setup() {
    return {.value = "flow-0001",
            .order_by = "createdat",
            .label = "step",
            .facts = {"status", "amount", "details.detail0"}};
}

std::vector<Lane> lanes_of(const std::vector<std::vector<Json>>& documents, const TraceSetupChoice& choice) {
    std::vector<Lane> lanes;
    for (int c = 0; c < kContainers; ++c) {
        const std::string path = "db/container-" + std::to_string(c);
        Lane lane{.name = path, .field = "CorrelationId", .state = LaneState::Reached};
        for (int i = 0; i < kDocumentsPerContainer; ++i) {
            lane.events.push_back(
                trace_event(documents[c][i], choice, path, "CorrelationId", path + "#" + std::to_string(i)));
        }
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

void BM_TraceEvent(benchmark::State& state) {
    const auto documents = containers();
    const TraceSetupChoice choice = setup();
    for (auto _ : state) {
        std::vector<Lane> lanes = lanes_of(documents, choice);
        benchmark::DoNotOptimize(lanes);
    }
    state.SetItemsProcessed(state.iterations() * kContainers * kDocumentsPerContainer);
}
BENCHMARK(BM_TraceEvent)->Unit(benchmark::kMillisecond);

void BM_LaneSort(benchmark::State& state) {
    const std::vector<Lane> unsorted = lanes_of(containers(), setup());
    std::vector<Lane> lanes;
    for (auto _ : state) {
        // Copying the lanes and freeing the previous copy are not part of the sort.
        state.PauseTiming();
        lanes = unsorted;
        state.ResumeTiming();
        for (Lane& lane : lanes) sort_events(lane.events);
        sort_lanes(lanes);
        benchmark::DoNotOptimize(lanes);
    }
    state.SetItemsProcessed(state.iterations() * kContainers * kDocumentsPerContainer);
}
BENCHMARK(BM_LaneSort)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// An az whose output never ends, run through the program's az runner: how long the run takes
// and how much the program grows (its peak resident size) while it runs. The floor is the same
// az printing one short answer. The time limit is cut to 20 s, so that a runner that keeps
// everything is stopped there.
#include "services/azure_cli/runner.hpp"
#include "test_support/scoped_env.hpp"
#include "test_support/stub_az.hpp"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace account = larkspur::test_support;
namespace azure_cli = larkspur::services::azure_cli;
namespace fs = std::filesystem;

double peak_resident_mib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// An az that prints the lines of an account list over and over (range 0 = 1), or once.
void BM_AzOutput(benchmark::State& state) {
    const bool endless = state.range(0) == 1;
    const account::StubAz stub;
    const fs::path bin = stub.root() / "flood-bin";
    fs::create_directories(bin);
    std::string lines;
    while (lines.size() < 1024 * 1024)
        lines += R"({"id": "1111-2222-3333", "name": "One", "state": "Enabled"},)"
                 "\n";
    std::ofstream(bin / "lines.json") << lines;
    std::ofstream(bin / "az") << "#!/bin/sh\n"
                              << (endless ? "while :; do cat \"$(dirname \"$0\")/lines.json\"; done\n"
                                          : "cat \"$(dirname \"$0\")/lines.json\"\n");
    fs::permissions(bin / "az", fs::perms::owner_all);
    const account::ScopedEnv path("PATH", bin.string() + ":" + stub.tools().string());
    const auto old_limit = azure_cli::az_time_limit();
    azure_cli::set_az_time_limit(std::chrono::seconds(20));

    const double peak_before = peak_resident_mib();
    std::string outcome;
    for (auto _ : state) {
        auto run = azure_cli::run_az({"account", "list", "--output", "json"});
        outcome = run ? run->standard_error.substr(0, 60) : run.error().message;
        benchmark::DoNotOptimize(run);
    }
    azure_cli::set_az_time_limit(old_limit);
    state.counters["peak_growth_MiB"] = peak_resident_mib() - peak_before;
    state.SetLabel(outcome.empty() ? "finished" : outcome);
}
BENCHMARK(BM_AzOutput)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AzOutput)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

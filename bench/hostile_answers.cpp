// One sample query of a container (at most 20 documents, the page-size hint 20, as the scan
// samples one) through run_query, against the test gateway answering every item query with a
// made-up body of BYTES, or well: with the page of 20 documents as it is, or padded with blanks
// to BYTES (the floors). The gateway runs in a child process, so that only the client's memory
// counts here. Prints the outcome, the query's wall time and the processor time this process
// spent on it, its peak resident memory during the query and what stays resident once the
// result is dropped.
//
//   hostile_answers well-behaved|padded-page|open-brackets|long-message|empty-objects|empty-arrays|zeros BYTES
#include "platform/text/text.hpp"
#include "services/cosmos/cosmos.hpp"
#include "test_support/stub_az.hpp"
#include "test_support/temp_home.hpp"
#include "test_support/test_gateway.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace gateway = larkspur::tools::cosmos_gateway;
namespace test_support = larkspur::test_support;
namespace cosmos = larkspur::services::cosmos;

// The processor time this process has used, in seconds.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A "kB" line of /proc/self/status, in MiB.
double status_mib(const std::string& name) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(name + ":")) return std::stod(line.substr(name.size() + 1)) / 1024.0;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::map<std::string, gateway::BulkAnswer> kinds = {
        {"well-behaved", gateway::BulkAnswer::No},          {"open-brackets", gateway::BulkAnswer::OpenBrackets},
        {"long-message", gateway::BulkAnswer::LongMessage}, {"empty-objects", gateway::BulkAnswer::EmptyObjects},
        {"empty-arrays", gateway::BulkAnswer::EmptyArrays}, {"zeros", gateway::BulkAnswer::Zeros},
    };
    const std::string kind = argc == 3 ? argv[1] : "";
    if (kind != "padded-page" && !kinds.contains(kind)) {
        std::fprintf(stderr,
                     "usage: hostile_answers well-behaved|padded-page|open-brackets|long-message|"
                     "empty-objects|empty-arrays|zeros BYTES\n");
        return 2;
    }
    const std::size_t bytes = std::stoul(argv[2]);
    const gateway::Faults faults = kind == "padded-page"
                                       ? gateway::Faults{.item_page_bytes = bytes}
                                       : gateway::Faults{.bulk_answer = kinds.at(kind), .bulk_bytes = bytes};

    test_support::TempFolder dir{"hostile-answers"};
    test_support::TempHome home{"hostile-answers-home"};
    test_support::StubAz az{test_support::StubAz::Start::SignedIn};
    test_support::write_container(dir / "data", "shop", "orders", test_support::numbered_documents(20));
    (void)test_support::trusted_certificates();

    // Forked before any thread starts; the child serves until it is killed.
    int port_pipe[2];
    if (pipe(port_pipe) != 0) return 1;
    const pid_t child = fork();
    if (child == 0) {
        auto server = test_support::start_test_gateway(dir / "data", faults);
        const int port = server->port();
        if (write(port_pipe[1], &port, sizeof port) != sizeof port) _exit(1);
        while (true) pause();
    }
    int port = 0;
    if (read(port_pipe[0], &port, sizeof port) != sizeof port) return 1;

    auto client = cosmos::make_client(fmt::format("https://127.0.0.1:{}/", port));
    if (!client) return 1;
    (void)larkspur::platform::cosmos_client::get_token(client->credential);  // az's run is not timed

    std::ofstream("/proc/self/clear_refs") << "5";  // the peak from here on
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();
    std::string outcome;
    double peak = 0;
    {
        auto result = cosmos::run_query({.text = "SELECT * FROM c"}, *client, "shop", "orders", 20);
        peak = status_mib("VmHWM");
        outcome = result ? fmt::format("{} documents", result->size())
                         : larkspur::platform::text::first_scalars(result.error(), 100);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpu_seconds() - cpu_start;
    std::printf("%-13s %10s bytes  %7.3f s (client CPU %6.3f s)  peak %8.1f MiB  resident after %8.1f MiB  %s\n",
                argv[1], argv[2], seconds, cpu, peak, status_mib("VmRSS"), outcome.c_str());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return 0;
}

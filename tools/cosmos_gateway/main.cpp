// cosmos_gateway: serves a data folder as a Cosmos DB account over HTTPS until SIGTERM or SIGINT,
// for the demo and end-to-end tests; --make-certs writes throwaway certificates and exits;
// --demo-world makes the demo world in a folder (see demo_world.hpp) and serves the demo account,
// or the account --data names.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "tools/cosmos_gateway/demo_world.hpp"
#include "tools/cosmos_gateway/gateway.hpp"

namespace gateway = larkspur::tools::cosmos_gateway;

namespace {

constexpr std::string_view kUsage =
    "usage: cosmos_gateway --data DIR --cert FILE --key FILE --token TOKEN=PRINCIPAL [--token ...]\n"
    "                      [--role-table FILE] [--port N] [--port-file FILE] [--fault NAME]\n"
    "       cosmos_gateway --demo-world DIR [--reader granted|missing] [--data DIR] [--port N] [--fault NAME]\n"
    "       cosmos_gateway --make-certs DIR\n";

struct Arguments {
    gateway::GatewayOptions options;
    std::optional<std::filesystem::path> port_file;
    std::optional<std::filesystem::path> certificates_dir;
    std::optional<gateway::DemoWorld> demo_world;
};

std::expected<Arguments, std::string> parse_arguments(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (i + 1 >= argc) return std::unexpected(fmt::format("{} needs a value", name));
        const std::string value = argv[++i];
        if (name == "--data") {
            arguments.options.data_dir = value;
        } else if (name == "--cert") {
            arguments.options.cert_file = value;
        } else if (name == "--key") {
            arguments.options.key_file = value;
        } else if (name == "--token") {
            auto equals = value.find('=');
            if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
                return std::unexpected("--token takes TOKEN=PRINCIPAL");
            arguments.options.tokens[value.substr(0, equals)] = value.substr(equals + 1);
        } else if (name == "--role-table") {
            arguments.options.role_table = value;
        } else if (name == "--port") {
            try {
                arguments.options.port = std::stoi(value);
            } catch (const std::exception&) {
                return std::unexpected(fmt::format("--port takes a number, not {}", value));
            }
        } else if (name == "--port-file") {
            arguments.port_file = value;
        } else if (name == "--fault") {
            if (value == "refuse-ignore-case-contains") {
                arguments.options.faults.refuse_ignore_case_contains = true;
            } else if (value == "stall-fragment-queries") {
                arguments.options.faults.stall_fragment_queries = true;
            } else {
                return std::unexpected(fmt::format("unknown fault {}", value));
            }
        } else if (name == "--make-certs") {
            arguments.certificates_dir = value;
        } else if (name == "--demo-world") {
            if (!arguments.demo_world) arguments.demo_world.emplace();
            arguments.demo_world->folder = value;
            arguments.demo_world->source = LARKSPUR_SOURCE_DIR;
        } else if (name == "--reader") {
            if (value != "granted" && value != "missing") return std::unexpected("--reader takes granted or missing");
            if (!arguments.demo_world) arguments.demo_world.emplace();
            arguments.demo_world->reader_granted = value == "granted";
        } else {
            return std::unexpected(fmt::format("unknown option {}", name));
        }
    }
    if (arguments.certificates_dir) return arguments;
    if (arguments.demo_world) {
        if (arguments.demo_world->folder.empty()) return std::unexpected("--reader needs --demo-world");
        arguments.demo_world->data = arguments.options.data_dir;  // another account than the demo's, if given
        return arguments;
    }
    if (arguments.options.data_dir.empty() || arguments.options.cert_file.empty() ||
        arguments.options.key_file.empty() || arguments.options.tokens.empty())
        return std::unexpected("--data, --cert, --key and at least one --token are needed");
    return arguments;
}

// Written under a temporary name first, so a reader never sees a half-written port.
bool write_port_file(const std::filesystem::path& file, int port) {
    auto temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary);
        out << port << '\n';
        if (!out) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    auto arguments = parse_arguments(argc, argv);
    if (!arguments) {
        std::cerr << "cosmos_gateway: " << arguments.error() << '\n' << kUsage;
        return 2;
    }
    if (arguments->certificates_dir) {
        auto files = gateway::make_throwaway_certificates(*arguments->certificates_dir);
        if (!files) {
            std::cerr << "cosmos_gateway: " << files.error() << '\n';
            return 1;
        }
        std::cout << files->ca_file.string() << '\n'
                  << files->cert_file.string() << '\n'
                  << files->key_file.string() << '\n';
        return 0;
    }

    if (arguments->demo_world) {
        auto prepared = gateway::prepare_demo_world(*arguments->demo_world);
        if (!prepared) {
            std::cerr << "cosmos_gateway: " << prepared.error() << '\n';
            return 1;
        }
        prepared->port = arguments->options.port;
        prepared->faults = arguments->options.faults;
        arguments->options = std::move(*prepared);
    }

    // Blocked before any thread starts, so that every thread leaves the signals to sigwait below.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    auto server = gateway::start_gateway(arguments->options);
    if (!server) {
        std::cerr << "cosmos_gateway: " << server.error() << '\n';
        return 1;
    }
    if (arguments->port_file && !write_port_file(*arguments->port_file, (*server)->port())) {
        std::cerr << "cosmos_gateway: cannot write " << arguments->port_file->string() << '\n';
        return 1;
    }
    if (arguments->demo_world) {
        if (auto finished = gateway::finish_demo_world(*arguments->demo_world, (*server)->endpoint()); !finished) {
            std::cerr << "cosmos_gateway: " << finished.error() << '\n';
            return 1;
        }
    }
    std::cout << "cosmos_gateway listening on " << (*server)->endpoint() << std::endl;

    int received = 0;
    sigwait(&stop_signals, &received);
    server->reset();
    return 0;
}

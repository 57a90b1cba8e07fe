// Test and benchmark support (never part of the program): a gateway over real HTTPS serving an
// account written into a temporary folder, with the stub az signed in and its CA trusted.
#pragma once

#include "platform/json/json.hpp"
#include "tools/cosmos_gateway/gateway.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include <unistd.h>

namespace larkspur::platform::cosmos_client::testing {

namespace fs = std::filesystem;
namespace gateway = tools::cosmos_gateway;

inline constexpr const char* kTestToken = "larkspur-test-token";
inline constexpr const char* kReaderPrincipal = "reader-principal";

// A fresh folder for one test, removed first if an earlier run left it behind.
inline fs::path fresh_dir(const std::string& name) {
    auto dir = fs::temp_directory_path() / ("larkspur-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// <data_dir>/<database>/<container>.json as the gateway reads it; `document_texts` are served
// byte for byte after the documents, to unfiltered queries only.
inline void write_container(const fs::path& data_dir, const std::string& database, const std::string& container,
                            const platform::json::Json& documents, int partition_ranges = 1,
                            const std::vector<std::string>& document_texts = {}) {
    fs::create_directories(data_dir / database);
    platform::json::Json content = {{"partition_key", "/pk"},
                                    {"partition_ranges", partition_ranges},
                                    {"documents", documents},
                                    {"document_texts", document_texts}};
    std::ofstream(data_dir / database / (container + ".json")) << content.dump();
}

// Documents {"id": "d<i>", "pk": "p", "n": i} for i from 0.
inline platform::json::Json numbered_documents(int count) {
    platform::json::Json documents = platform::json::Json::array();
    for (int i = 0; i < count; ++i) {
        documents.push_back({{"id", "d" + std::to_string(i)}, {"pk", "p"}, {"n", i}});
    }
    return documents;
}

inline void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The stub az first on PATH, answering from `answers` (the signed-in set by default), logging to
// `log`; HOME and the XDG folders point into `home`.
inline void use_stub_az(const fs::path& home, const fs::path& answers, const fs::path& log) {
    static const std::string original_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    const std::string stub_dir = std::string(LARKSPUR_SOURCE_DIR) + "/tests/fixtures/az";
    ::setenv("PATH", (stub_dir + ":" + original_path).c_str(), 1);
    ::setenv("AZ_STUB_DIR", answers.c_str(), 1);
    ::setenv("AZ_STUB_LOG", log.c_str(), 1);
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
}

inline fs::path signed_in_answers() { return fs::path(LARKSPUR_SOURCE_DIR) / "tests/fixtures/az/signed-in"; }

// Certificates made once per program; SSL_CERT_FILE names their CA.
inline const gateway::Certificates& trusted_certificates() {
    static const gateway::Certificates certificates = [] {
        auto made = gateway::make_throwaway_certificates(fresh_dir("certificates"));
        if (!made) {
            throw std::runtime_error("certificates: " + made.error());
        }
        return *made;
    }();
    ::setenv("SSL_CERT_FILE", certificates.ca_file.c_str(), 1);
    return certificates;
}

// A gateway for `data_dir` accepting the stub's token; with `role_table` set, only the
// principals it lists may read.
inline std::unique_ptr<gateway::Gateway> start_test_gateway(const fs::path& data_dir, gateway::Faults faults = {},
                                                            const fs::path& role_table = {}) {
    const auto& certificates = trusted_certificates();
    auto started = gateway::start_gateway({
        .data_dir = data_dir,
        .cert_file = certificates.cert_file,
        .key_file = certificates.key_file,
        .tokens = {{kTestToken, kReaderPrincipal}},
        .role_table = role_table,
        .faults = faults,
    });
    if (!started) {
        throw std::runtime_error("gateway: " + started.error());
    }
    return std::move(*started);
}

inline std::string first_line(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

inline std::size_t line_count(const fs::path& path) {
    std::ifstream in(path);
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) {
        ++count;
    }
    return count;
}

}  // namespace larkspur::platform::cosmos_client::testing

// A test account behind our Cosmos DB gateway over HTTPS, signed in through the stub az: the
// containers of a shop whose flows are linked by a correlation id.
#pragma once

#include "services/trace/records.hpp"
#include "tools/cosmos_gateway/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace larkspur::services::trace::testing {

namespace gateway = tools::cosmos_gateway;

// Points az at the stub, the HTTPS client at the gateway's CA, and HOME at a temporary folder.
inline void use_test_environment(const std::filesystem::path& home) {
    const std::string fixtures = std::string(LARKSPUR_SOURCE_DIR) + "/tests/fixtures/az";
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (fixtures + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    ::setenv("AZ_STUB_DIR", (fixtures + "/signed-in").c_str(), 1);
    ::setenv("SSL_CERT_FILE", gateway::testing::suite_certificates().ca_file.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
}

inline Json doc(std::string id, Json key, std::string ts) {
    return {{"id", std::move(id)}, {"pk", "p"}, {"CorrelationId", std::move(key)}, {"ts", std::move(ts)}};
}

inline Json container_file(std::vector<Json> documents, int ranges = 2) {
    return {{"partition_key", "/pk"}, {"partition_ranges", ranges}, {"documents", std::move(documents)}};
}

class ShopAccount : public ::testing::Test {
protected:
    void SetUp() override {
        use_test_environment(m_home.path());
        const auto data = m_dir.path() / "account";
        gateway::testing::write_file(
            data / "shop" / "orders.json",
            container_file({doc("o1", "abc-123", "2024-01-17T10:00:05Z"), doc("o2", "zzz", "2024-01-17T10:00:00Z"),
                            doc("o3", "abc-123", "2024-01-17T10:00:02Z"), doc("o4", "ABC-123-x", "2024-01-17T10:01:00Z"),
                            doc("o5", 42, "2024-01-17T10:02:00Z"), doc("o6", "42", "2024-01-17T10:03:00Z"),
                            doc("o7", 4242, "2024-01-17T10:04:00Z"), doc("o8", "4242", "2024-01-17T10:04:00Z"),
                            doc("o9", "x\u00e9\u00e9v", "2024-01-17T10:05:00Z")})
                .dump());
        std::vector<Json> payments = {
            {{"id", "p1"}, {"pk", "p"}, {"corr", {{"id", "abc-123"}}}, {"ts", "2024-01-17T10:00:01Z"}}};
        for (int i = 0; i < 250; ++i) {
            char id[16];
            std::snprintf(id, sizeof id, "bulk-%03d", i);
            payments.push_back({{"id", id}, {"pk", std::to_string(i)}, {"corr", {{"id", id}}}, {"group", "bulk"}});
            payments.push_back({{"id", std::string(id) + "b"}, {"pk", "q"}, {"corr", {{"id", "many"}}}});
        }
        gateway::testing::write_file(data / "shop" / "payments.json", container_file(payments, 3).dump());
        gateway::testing::write_file(data / "shop" / "audit.json",
                                     container_file({{{"id", "a1"}, {"pk", "p"}, {"what", "abc-123"}}}).dump());
        auto started = gateway::start_gateway(gateway::testing::options_for(data));
        ASSERT_TRUE(started) << started.error();
        m_gateway = std::move(*started);
    }

    static discover::KeyEntry entry(std::string container, std::string field) {
        return {.container = std::move(container), .field = std::move(field), .seen_in = 1, .sampled_docs = 1,
                .distinct = 1};
    }

    // The key has a field in orders and payments, none in audit; "shop/ghost" does not exist.
    static discover::KeyCandidate key() {
        discover::KeyCandidate candidate;
        candidate.id = "shop/ghost\u0001CorrelationId";
        candidate.name = "CorrelationId";
        candidate.entries = {entry("shop/ghost", "CorrelationId"), entry("shop/orders", "CorrelationId"),
                             entry("shop/payments", "corr.id")};
        return candidate;
    }

    static TraceSetupChoice setup(std::string value) {
        return {.key = key(), .value = std::move(value), .order_by = "ts", .label = "id", .facts = {}};
    }

    std::vector<std::string> m_containers = {"shop/orders", "shop/payments", "shop/audit", "shop/ghost", "noslash"};
    gateway::testing::TempDir m_home;
    gateway::testing::TempDir m_dir;
    std::unique_ptr<gateway::Gateway> m_gateway;
};

}  // namespace larkspur::services::trace::testing

// A test account behind our Cosmos DB gateway over HTTPS, signed in through the stub az: the
// containers of a shop whose flows are linked by a correlation id.
#pragma once

#include "services/trace/records.hpp"
#include "test_support/stub_az.hpp"
#include "test_support/temp_home.hpp"
#include "test_support/test_gateway.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace larkspur::services::trace::testing {

namespace account = test_support;
namespace fs = std::filesystem;

inline Json order(std::string id, Json key, std::string ts) {
    return {{"id", std::move(id)}, {"pk", "p"}, {"CorrelationId", std::move(key)}, {"ts", std::move(ts)}};
}

inline Json payments() {
    Json documents = Json::array();
    documents.push_back({{"id", "p1"}, {"pk", "p"}, {"corr", {{"id", "abc-123"}}}, {"ts", "2024-01-17T10:00:01Z"}});
    for (int i = 0; i < 250; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "bulk-%03d", i);
        documents.push_back({{"id", id}, {"pk", std::to_string(i)}, {"corr", {{"id", id}}}});
        documents.push_back({{"id", std::string(id) + "b"}, {"pk", "q"}, {"corr", {{"id", "many"}}}});
    }
    return documents;
}

class ShopAccount : public ::testing::Test {
 protected:
    void SetUp() override {
        account::write_container(
            m_data, "shop", "orders",
            Json::array({order("o1", "abc-123", "2024-01-17T10:00:05Z"), order("o2", "zzz", "2024-01-17T10:00:00Z"),
                         order("o3", "abc-123", "2024-01-17T10:00:02Z"),
                         order("o4", "ABC-123-x", "2024-01-17T10:01:00Z"), order("o5", 42, "2024-01-17T10:02:00Z"),
                         order("o6", "42", "2024-01-17T10:03:00Z"), order("o7", 4242, "2024-01-17T10:04:00Z"),
                         order("o8", "4242", "2024-01-17T10:04:00Z"),
                         order("o9", "x\u00e9\u00e9v", "2024-01-17T10:05:00Z")}),
            2);
        account::write_container(m_data, "shop", "payments", payments(), 3);
        account::write_container(m_data, "shop", "audit",
                                 Json::array({{{"id", "a1"}, {"pk", "p"}, {"what", "abc-123"}}}), 2);
        m_gateway = account::start_test_gateway(m_data);
    }

    static discover::KeyEntry entry(std::string container, std::string field) {
        return {.container = std::move(container),
                .field = std::move(field),
                .seen_in = 1,
                .sampled_docs = 1,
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
    test_support::TempHome m_home{"trace-home"};
    test_support::StubAz m_az{test_support::StubAz::Start::SignedIn};
    test_support::TempFolder m_data_folder{"trace-data"};
    fs::path m_data = m_data_folder.path();
    std::unique_ptr<account::gateway::Gateway> m_gateway;
};

}  // namespace larkspur::services::trace::testing

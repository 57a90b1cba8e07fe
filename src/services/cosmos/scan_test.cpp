// scan_account against the test gateway: what is sampled, the fields it infers, and failures.
#include "services/cosmos/scan.hpp"

#include "services/local_store/scan_cache.hpp"
#include "test_support/payload_account.hpp"
#include "test_support/stub_az.hpp"
#include "test_support/temp_home.hpp"
#include "test_support/test_gateway.hpp"

#include <gtest/gtest.h>

#include <set>

namespace larkspur::services::cosmos {
namespace {

using namespace test_support;
using local_store::ContainerSchema;
using local_store::FieldInfo;
using Json = platform::json::Json;

const FieldInfo* find_field(const ContainerSchema& schema, const std::string& name) {
    for (const auto& field : schema.fields) {
        if (field.name == name) {
            return &field;
        }
    }
    return nullptr;
}

std::vector<std::string> field_names(const ContainerSchema& schema) {
    std::vector<std::string> names;
    for (const auto& field : schema.fields) {
        names.push_back(field.name);
    }
    return names;
}

class ScanAccount : public ::testing::Test {
 protected:
    void SetUp() override { fs::create_directories(m_data); }

    std::expected<std::vector<ContainerSchema>, std::string> scan(tools::cosmos_gateway::Faults faults = {}) {
        m_gateway = start_test_gateway(m_data, faults);
        return scan_account(m_gateway->endpoint());
    }

    TempHome m_home{"cosmos-home"};
    StubAz m_az{StubAz::Start::SignedIn};
    TempFolder m_dir{"cosmos-scan"};
    fs::path m_data = m_dir / "data";
    std::unique_ptr<tools::cosmos_gateway::Gateway> m_gateway;
};

TEST_F(ScanAccount, AnAccountWithoutDatabasesGivesNoSchema) {
    auto schemas = scan();
    ASSERT_TRUE(schemas.has_value()) << schemas.error();
    EXPECT_TRUE(schemas->empty());
}

TEST_F(ScanAccount, SamplesAtMostTwentyDocumentsOfEveryContainerInListingOrder) {
    write_container(m_data, "alpha", "big", numbered_documents(35));
    write_container(m_data, "alpha", "small", numbered_documents(7));
    write_container(m_data, "alpha", "empty", Json::array());
    fs::create_directories(m_data / "lonely");  // a database without containers
    write_container(m_data, "beta", "more", numbered_documents(20), 3);
    auto schemas = scan();
    ASSERT_TRUE(schemas.has_value()) << schemas.error();

    std::vector<std::tuple<std::string, std::string, std::uint64_t>> sampled;
    for (const auto& schema : *schemas) {
        sampled.emplace_back(schema.database, schema.container, schema.sampled_docs);
    }
    const decltype(sampled) expected = {
        {"alpha", "big", 20}, {"alpha", "empty", 0}, {"alpha", "small", 7}, {"beta", "more", 20}};
    EXPECT_EQ(sampled, expected);
    EXPECT_TRUE((*schemas)[1].fields.empty());
    const auto* n = find_field((*schemas)[0], "n");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->seen_in, 20u);
    EXPECT_EQ(n->distinct, 20u);
    // Listing the databases, each database's containers, then per container its reference and
    // one page: the 35-document container is not asked for a second page.
    EXPECT_EQ(m_gateway->counters().requests, 1u + 3u + 2u * 4u + 2u);  // "more" has 3 ranges: two more pages
    EXPECT_EQ(m_gateway->counters().connections, 1u);
}

TEST_F(ScanAccount, InfersPathsTypesCountsAndValues) {
    const Json documents = Json::parse(R"([
        [1, 2],
        "text",
        {"pk": "a", "id": "s1", "v": "1", "maybe": "x", "a.b": 10, "a": {"b": 20, "c": {"d": {"e": 1}}},
         "list": [1, {"z": 1}], "flag": true, "": {"x": 7}},
        {"pk": "a", "id": "s2", "v": 1, "maybe": null, "flag": false, "empty": ""},
        {"pk": "a", "id": "s3", "v": 1.5, "Id": "cap", "id2": "x"},
        null
    ])");
    write_container(m_data, "db", "shapes", documents);
    auto schemas = scan();
    ASSERT_TRUE(schemas.has_value()) << schemas.error();
    ASSERT_EQ(schemas->size(), 1u);
    const auto& schema = (*schemas)[0];
    EXPECT_EQ(schema.sampled_docs, 6u);

    const std::vector<std::string> expected_order = {
        "_attachments",
        "_etag",
        "_rid",
        "_self",
        "_ts",
        "id",
        "pk",
        "v",  // in every object
        "a.b",
        "flag",
        "maybe",  // twice
        "",
        "Id",
        "a",
        "a.c",
        "a.c.d",
        "empty",
        "id2",
        "list",
        "x",  // once
    };
    EXPECT_EQ(field_names(schema), expected_order);

    const std::vector<FieldInfo> expected = {
        {.name = "v", .types = {"string", "number"}, .seen_in = 3, .distinct = 2, .values = {"1", "1.5"}},
        {.name = "a.b", .types = {"number"}, .seen_in = 2, .distinct = 2, .values = {"10", "20"}},
        {.name = "flag", .types = {"bool"}, .seen_in = 2, .distinct = 0, .values = {}},
        {.name = "maybe", .types = {"string", "null"}, .seen_in = 2, .distinct = 1, .values = {"x"}},
        {.name = "", .types = {"object"}, .seen_in = 1, .distinct = 0, .values = {}},
        {.name = "x", .types = {"number"}, .seen_in = 1, .distinct = 1, .values = {"7"}},
        {.name = "a", .types = {"object"}, .seen_in = 1, .distinct = 0, .values = {}},
        {.name = "a.c.d", .types = {"object"}, .seen_in = 1, .distinct = 0, .values = {}},
        {.name = "list", .types = {"array"}, .seen_in = 1, .distinct = 0, .values = {}},
        {.name = "empty", .types = {"string"}, .seen_in = 1, .distinct = 1, .values = {""}},
        {.name = "_ts", .types = {"number"}, .seen_in = 3, .distinct = 1, .values = {"1700000000"}},
    };
    for (const auto& field : expected) {
        const auto* found = find_field(schema, field.name);
        ASSERT_NE(found, nullptr) << field.name;
        EXPECT_EQ(*found, field) << field.name;
    }
}

// Bodies of 256 KiB in both containers (far above the longest recorded text, and cheap
// enough for a test): the scan counts them but records none, so the scan cache of the account
// stays small.
TEST_F(ScanAccount, PayloadsAreCountedButNotRecorded) {
    write_payload_account(m_data, {.payload_bytes = 256 * 1024});
    auto schemas = scan();
    ASSERT_TRUE(schemas.has_value()) << schemas.error();
    ASSERT_EQ(schemas->size(), 2u);
    for (const ContainerSchema& schema : *schemas) {
        EXPECT_EQ(schema.sampled_docs, 20u);
        const FieldInfo* body = find_field(schema, "body");
        ASSERT_NE(body, nullptr) << schema.container;
        EXPECT_EQ(*body, (FieldInfo{.name = "body", .types = {"string"}, .seen_in = 20, .distinct = 0, .values = {}}));
        const FieldInfo* kind = find_field(schema, "kind");
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(kind->values, (std::set<std::string>{"parsed", "received", "stored"}));
        EXPECT_EQ(find_field(schema, "id")->distinct, 20u);
    }

    const std::string endpoint = m_gateway->endpoint();
    local_store::save_cached_scan(endpoint, *schemas);
    const auto size = fs::file_size(local_store::scan_cache_path(endpoint));
    EXPECT_LT(size, 64u * 1024) << "the cache file holds " << size << " bytes";
    const auto cached = local_store::load_cached_scan(endpoint);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->schemas, *schemas);
}

TEST_F(ScanAccount, AnErrorInTheLastContainerDropsEverything) {
    write_container(m_data, "alpha", "first", numbered_documents(5));
    write_container(m_data, "alpha", "second", numbered_documents(5));
    // Five documents over two ranges: only this container's query needs a second page, which fails.
    Json spread = Json::array();
    for (int i = 0; i < 5; ++i) {
        spread.push_back({{"id", "s" + std::to_string(i)}, {"pk", "k" + std::to_string(i)}});
    }
    write_container(m_data, "zeta", "last", spread, 2);
    auto schemas = scan({.fail_page = 2});
    ASSERT_FALSE(schemas.has_value());
    EXPECT_TRUE(schemas.error().starts_with("query_items item: HTTP 500")) << schemas.error();
}

TEST_F(ScanAccount, ALoneSurrogateReadsAsReplacementAndADeepDocumentEndsTheScan) {
    // 250 levels of objects pass the page reader; the walk takes three segments of them.
    std::string nested = R"({"id": "nested", "a": )";
    for (int level = 0; level < 250; ++level) nested += R"({"b": )";
    nested += "1" + std::string(251, '}');
    write_container(m_data, "alpha", "odd", numbered_documents(1), 1, {R"({"id": "lone", "t": "a\ud800b"})", nested});
    auto schemas = scan();
    ASSERT_TRUE(schemas.has_value()) << schemas.error();
    ASSERT_EQ(schemas->size(), 1u);
    EXPECT_EQ((*schemas)[0].sampled_docs, 3u);
    const auto* t = find_field((*schemas)[0], "t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->values, (std::set<std::string>{"a\xEF\xBF\xBD"
                                                "b"}));
    const auto* third = find_field((*schemas)[0], "a.b.b");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->types, (std::vector<std::string>{"object"}));
    EXPECT_EQ(find_field((*schemas)[0], "a.b.b.b"), nullptr);

    const std::string deep = R"({"id": "deep", "v": )" + std::string(200000, '[') + std::string(200000, ']') + "}";
    write_container(m_data, "beta", "deep", numbered_documents(1), 1, {deep});
    auto refused = scan();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "query_items item: the response (HTTP 200) is nested more than 256 levels deep");
}

TEST_F(ScanAccount, RefusedAccessNamesTheStatus) {
    write_container(m_data, "alpha", "first", numbered_documents(5));
    write_file(m_dir / "roles.txt", "");
    m_gateway = start_test_gateway(m_data, {}, m_dir / "roles.txt");
    auto schemas = scan_account(m_gateway->endpoint());
    ASSERT_FALSE(schemas.has_value());
    EXPECT_TRUE(schemas.error().starts_with("query_databases item: HTTP 403")) << schemas.error();
}

TEST_F(ScanAccount, ClientFailuresComeUnchanged) {
    auto schemas = scan_account("");
    ASSERT_FALSE(schemas.has_value());
    EXPECT_TRUE(schemas.error().starts_with("invalid Cosmos endpoint : ")) << schemas.error();
}

}  // namespace
}  // namespace larkspur::services::cosmos

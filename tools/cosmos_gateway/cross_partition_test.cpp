// Which item queries the gateway runs across partition ranges, as the service decides it: only
// with x-ms-documentdb-query-enablecrosspartition set to true, unless the container has one range
// or the query names a range or a partition key value. Requests are written out here header by
// header, so that each one is sent or left out as a case says.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/cosmos_gateway/account_data.hpp"
#include <gtest/gtest.h>

#include "test_support/gateway_client.hpp"

namespace larkspur::tools::cosmos_gateway {
namespace {

using test_support::Call;
using test_support::Client;
using test_support::ids;

constexpr const char* kRefusal =
    "Cross partition query is required but disabled. Please set x-ms-documentdb-query-enablecrosspartition to "
    "true, specify x-ms-documentdb-partitionkey, or revise your query to avoid this exception.";

struct Answer {
    int status = 0;
    std::string substatus{};
    nlohmann::json body{};
};

class CrossPartitionTest : public ::testing::Test {
 protected:
    void SetUp() override {
        // Three ranges: "a" and "c" in range 0, "b" in range 2, none in range 1.
        nlohmann::json spread = nlohmann::json::array();
        int serial = 0;
        for (auto [id, range] : {std::pair{"a", 0}, std::pair{"b", 2}, std::pair{"c", 0}}) {
            nlohmann::json document = {{"id", id}, {"tag", "Red"}};
            while (true) {
                document["pk"] = "key-" + std::to_string(serial++);
                if (partition_range_of(document, "/pk", 3) == static_cast<std::size_t>(range)) break;
            }
            spread.push_back(document);
        }
        auto container = [](int ranges, const nlohmann::json& documents) {
            return nlohmann::json{{"partition_key", "/pk"}, {"partition_ranges", ranges}, {"documents", documents}}
                .dump();
        };
        test_support::write_file(m_dir.path() / "db" / "spread.json", container(3, spread));
        test_support::write_file(m_dir.path() / "db" / "single.json", container(1, spread));
        auto started = start_gateway(test_support::options_for(m_dir.path()));
        ASSERT_TRUE(started) << started.error();
        m_gateway = std::move(*started);
        for (const auto& document : spread) m_keys[document["id"].get<std::string>()] = document["pk"];
    }

    // An item query with the service's headers, the cross-partition one only when given, and
    // `extra` besides. DISTINCT asks for the tags containing "".
    Answer query(const std::string& container, const std::string& sql, std::optional<std::string> cross_partition,
                 const httplib::Headers& extra = {}) {
        Client client(m_gateway->port());
        auto headers = Client::headers(Call{});
        headers.emplace("x-ms-documentdb-isquery", "True");
        if (cross_partition) headers.emplace("x-ms-documentdb-query-enablecrosspartition", *cross_partition);
        headers.insert(extra.begin(), extra.end());
        auto parameters = nlohmann::json::array();
        if (sql == kDistinct) parameters.push_back({{"name", "@v"}, {"value", ""}});
        const std::string body = nlohmann::json{{"query", sql}, {"parameters", parameters}}.dump();
        auto result = client.raw().Post(("/dbs/db/colls/" + container + "/docs").c_str(), headers, body,
                                        "application/query+json");
        if (!result) return {};
        return Answer{.status = result->status,
                      .substatus = result->get_header_value("x-ms-substatus"),
                      .body = nlohmann::json::parse(result->body, nullptr, false)};
    }

    // The header naming the partition key value of the document `id`.
    httplib::Headers key_of(const std::string& id) const {
        return {{"x-ms-documentdb-partitionkey", nlohmann::json::array({m_keys.at(id)}).dump()}};
    }

    static constexpr const char* kAll = "SELECT * FROM c";
    static constexpr const char* kDistinct =
        R"(SELECT DISTINCT VALUE c["tag"] FROM c WHERE IS_STRING(c["tag"]) AND CONTAINS(c["tag"], @v, true))";

    test_support::TempFolder m_dir{"gateway"};
    std::unique_ptr<Gateway> m_gateway;
    std::map<std::string, nlohmann::json> m_keys;  // partition key value by document id
};

TEST_F(CrossPartitionTest, RefusesAQueryAcrossRangesWithoutTheHeaderAsTheServiceDoes) {
    struct Case {
        const char* name;
        std::optional<std::string> cross_partition;
    };
    const Case cases[] = {{"no header", std::nullopt}, {"False", "False"}, {"false", "false"}};
    for (const auto& c : cases) {
        auto refused = query("spread", kAll, c.cross_partition);
        EXPECT_EQ(refused.status, 400) << c.name;
        EXPECT_EQ(refused.body, (nlohmann::json{{"code", "BadRequest"}, {"message", kRefusal}})) << c.name;
        EXPECT_EQ(refused.substatus, "") << c.name;
    }
    auto distinct = query("spread", kDistinct, std::nullopt);
    EXPECT_EQ(distinct.status, 400);
    EXPECT_EQ(distinct.body["message"], kRefusal) << "DISTINCT is refused for the missing header first";
    EXPECT_EQ(distinct.substatus, "");
}

TEST_F(CrossPartitionTest, RunsAcrossRangesWhenTheHeaderSaysTrueInAnyLetterCase) {
    for (const char* value : {"True", "true", "TRUE"}) {
        auto answered = query("spread", kAll, value);
        EXPECT_EQ(answered.status, 200) << value;
        EXPECT_EQ(ids(answered.body["Documents"]), (nlohmann::json{"a", "c"})) << value << ": range 0 comes first";
    }
}

TEST_F(CrossPartitionTest, RefusesDistinctAcrossRangesWithTheServicesFirstChanceRefusal) {
    auto refused = query("spread", kDistinct, "True");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.substatus, "1004");
    EXPECT_EQ(
        refused.body,
        (nlohmann::json{{"code", "BadRequest"},
                        {"message",
                         "The provided cross partition query can not be directly served by the gateway. This is "
                         "a first chance (internal) exception that all newer clients will know how to handle "
                         "gracefully. This exception is traced, but unless you see it bubble up as an exception "
                         "(which only happens on older SDK clients), then you can safely ignore this message."}}));
}

TEST_F(CrossPartitionTest, RunsWithoutTheHeaderWhatStaysInOneRange) {
    struct Case {
        const char* name;
        std::string container;
        httplib::Headers extra;
        nlohmann::json ids;
    };
    const Case cases[] = {
        {"a container of one range", "single", {}, {"a", "b", "c"}},
        {"a range id", "spread", {{"x-ms-documentdb-partitionkeyrangeid", "2"}}, {"b"}},
        {"a partition key value", "spread", key_of("c"), {"c"}},
    };
    for (const auto& c : cases) {
        auto answered = query(c.container, kAll, std::nullopt, c.extra);
        EXPECT_EQ(answered.status, 200) << c.name;
        EXPECT_EQ(ids(answered.body["Documents"]), c.ids) << c.name;
    }
}

TEST_F(CrossPartitionTest, APartitionKeyValueScopesTheQueryToItsDocuments) {
    auto scoped = query("spread", kAll, "True", key_of("a"));
    EXPECT_EQ(scoped.status, 200);
    EXPECT_EQ(ids(scoped.body["Documents"]), nlohmann::json{"a"}) << "not c, in the same range";

    auto distinct = query("spread", kDistinct, std::nullopt, key_of("b"));
    EXPECT_EQ(distinct.status, 200) << "DISTINCT within one partition key value is served";
    EXPECT_EQ(distinct.body["Documents"], nlohmann::json{"Red"});

    for (const char* value : {"key", "[]", R"(["a", "b"])", R"({"pk": "a"})"}) {
        auto refused = query("spread", kAll, "True", {{"x-ms-documentdb-partitionkey", value}});
        EXPECT_EQ(refused.status, 400) << value;
        EXPECT_EQ(refused.body["code"], "BadRequest") << value;
    }
}

}  // namespace
}  // namespace larkspur::tools::cosmos_gateway

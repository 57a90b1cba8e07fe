// Item queries across partition ranges over HTTPS: pages and continuations (empty pages
// included), a single range by its id, DISTINCT refused across ranges, and the injected faults,
// those of a server that misbehaves among them (made-up bodies, echoes of the token).
#include <chrono>
#include <set>

#include "tools/cosmos_gateway/account_data.hpp"
#include <gtest/gtest.h>

#include "test_support/gateway_client.hpp"

namespace larkspur::tools::cosmos_gateway {
namespace {

using test_support::Call;
using test_support::Client;
using test_support::ids;

// A partition key value that lands in the given range of a container with range_count ranges.
std::string key_in_range(std::size_t range, std::size_t range_count, int& serial) {
    while (true) {
        std::string key = "key-" + std::to_string(serial++);
        if (partition_range_of(nlohmann::json{{"pk", key}}, "/pk", range_count) == range) return key;
    }
}

nlohmann::json document(const std::string& id, std::size_t range, std::size_t range_count, nlohmann::json fields,
                        int& serial) {
    fields["id"] = id;
    fields["pk"] = key_in_range(range, range_count, serial);
    return fields;
}

class QueryPagingTest : public ::testing::Test {
 protected:
    void SetUp() override {
        int serial = 0;
        // Three ranges: matches in range 0 and 2, none in range 1. File order is kept within a range.
        nlohmann::json paged = nlohmann::json::array({
            document("hit-a", 0, 3, {{"kind", "hit"}}, serial),
            document("miss-1", 1, 3, {{"kind", "miss"}}, serial),
            document("hit-d", 2, 3, {{"kind", "hit"}}, serial),
            document("hit-b", 0, 3, {{"kind", "hit"}}, serial),
            document("miss-0", 0, 3, {{"kind", "miss"}}, serial),
            document("miss-2", 1, 3, {{"kind", "miss"}}, serial),
            document("hit-c", 0, 3, {{"kind", "hit"}}, serial),
        });
        nlohmann::json tags = nlohmann::json::array({
            document("t1", 0, 2, {{"tag", "Red"}}, serial),
            document("t2", 1, 2, {{"tag", "Red"}}, serial),
            document("t3", 0, 2, {{"tag", "red"}}, serial),
            document("t4", 1, 2, {{"tag", "Blue"}}, serial),
            document("t5", 0, 2, {{"tag", "Red"}}, serial),
        });
        auto container = [](int ranges, const nlohmann::json& documents) {
            return nlohmann::json{{"partition_key", "/pk"}, {"partition_ranges", ranges}, {"documents", documents}}
                .dump();
        };
        test_support::write_file(m_dir.path() / "db" / "paged.json", container(3, paged));
        test_support::write_file(m_dir.path() / "db" / "tags.json", container(2, tags));
        test_support::write_file(m_dir.path() / "db" / "one.json", container(1, tags));
        auto started = start_gateway(test_support::options_for(m_dir.path()));
        ASSERT_TRUE(started) << started.error();
        m_gateway = std::move(*started);
    }

    // The ids of every page, following the continuations.
    std::vector<nlohmann::json> pages(const std::string& container, const std::string& sql,
                                      const nlohmann::json& parameters, Call call) {
        Client client(m_gateway->port(), /*keep_alive=*/true);
        std::vector<nlohmann::json> result;
        for (int guard = 0; guard < 20; ++guard) {
            auto reply = client.query("/dbs/db/colls/" + container + "/docs", sql, parameters, call);
            EXPECT_EQ(reply.status, 200) << reply.text;
            if (reply.status != 200) break;
            result.push_back(ids(reply.body["Documents"]));
            EXPECT_EQ(reply.header("x-ms-item-count"), std::to_string(reply.body["Documents"].size()));
            call.continuation = reply.header("x-ms-continuation");
            if (call.continuation.empty()) break;
        }
        return result;
    }

    static nlohmann::json hits() { return nlohmann::json::parse(R"([{"name": "@v", "value": "hit"}])"); }
    static constexpr const char* kHitQuery = R"(SELECT * FROM c WHERE c["kind"] = @v)";
    static constexpr const char* kDistinctQuery =
        R"(SELECT DISTINCT VALUE c["tag"] FROM c WHERE IS_STRING(c["tag"]) AND CONTAINS(c["tag"], @v, true))";
    static nlohmann::json any_tag() { return nlohmann::json::parse(R"([{"name": "@v", "value": ""}])"); }

    test_support::TempFolder m_dir{"gateway"};
    std::unique_ptr<Gateway> m_gateway;
};

TEST_F(QueryPagingTest, PagesThroughTheRangesOneAfterAnotherWithEmptyPagesBetween) {
    using J = nlohmann::json;
    EXPECT_EQ(pages("paged", kHitQuery, hits(), {.max_item_count = 2}),
              (std::vector<J>{J{"hit-a", "hit-b"}, J{"hit-c"}, J::array(), J{"hit-d"}}));
    EXPECT_EQ(pages("paged", kHitQuery, hits(), {.max_item_count = 3}),
              (std::vector<J>{J{"hit-a", "hit-b", "hit-c"}, J::array(), J{"hit-d"}}));
    EXPECT_EQ(pages("paged", kHitQuery, hits(), {}),
              (std::vector<J>{J{"hit-a", "hit-b", "hit-c"}, J::array(), J{"hit-d"}}))
        << "without x-ms-max-item-count a page holds up to 100 items of one range";
    EXPECT_EQ(pages("paged", "SELECT * FROM c", J::array(), {.max_item_count = -1}),
              (std::vector<J>{J{"hit-a", "hit-b", "miss-0", "hit-c"}, J{"miss-1", "miss-2"}, J{"hit-d"}}));
}

TEST_F(QueryPagingTest, RunsAQueryInOneRangeWhenItsIdIsGiven) {
    using J = nlohmann::json;
    EXPECT_EQ(pages("paged", kHitQuery, hits(), {.range_id = "2"}), (std::vector<J>{J{"hit-d"}}));
    EXPECT_EQ(pages("paged", kHitQuery, hits(), {.range_id = "1"}), (std::vector<J>{J::array()}));
    EXPECT_EQ(pages("paged", kHitQuery, hits(), {.max_item_count = 2, .range_id = "0"}),
              (std::vector<J>{J{"hit-a", "hit-b"}, J{"hit-c"}}));

    Client client(m_gateway->port());
    for (const char* range : {"3", "x", "-1"}) {
        EXPECT_EQ(client.query("/dbs/db/colls/paged/docs", kHitQuery, hits(), {.range_id = range}).status, 400)
            << range;
    }
}

TEST_F(QueryPagingTest, RefusesContinuationsItDidNotMake) {
    Client client(m_gateway->port());
    auto first = client.query("/dbs/db/colls/paged/docs", kHitQuery, hits(), {.max_item_count = 2});
    const std::string into_range_zero = first.header("x-ms-continuation");
    ASSERT_FALSE(into_range_zero.empty());
    for (const std::string& token : {std::string("garbage"), std::string(R"({"range": 0})"),
                                     std::string(R"({"range": 7, "next": 0, "page": 2})")}) {
        auto reply = client.query("/dbs/db/colls/paged/docs", kHitQuery, hits(), {.continuation = token});
        EXPECT_EQ(reply.status, 400) << token;
        EXPECT_EQ(reply.body["code"], "BadRequest") << token;
    }
    auto other_range =
        client.query("/dbs/db/colls/paged/docs", kHitQuery, hits(), {.continuation = into_range_zero, .range_id = "2"});
    EXPECT_EQ(other_range.status, 400);
}

TEST_F(QueryPagingTest, RefusesDistinctAcrossRangesAndAnswersItPerRange) {
    using J = nlohmann::json;
    Client client(m_gateway->port());
    auto refused = client.query("/dbs/db/colls/tags/docs", kDistinctQuery, any_tag());
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.header("x-ms-substatus"), "1004");
    EXPECT_EQ(refused.body["code"], "BadRequest");
    EXPECT_NE(refused.body["message"].get<std::string>().find("cross partition query can not be directly served"),
              std::string::npos);

    EXPECT_EQ(pages("tags", kDistinctQuery, any_tag(), {.range_id = "0"}), (std::vector<J>{J{"Red", "red"}}));
    EXPECT_EQ(pages("tags", kDistinctQuery, any_tag(), {.range_id = "1"}), (std::vector<J>{J{"Red", "Blue"}}));
    EXPECT_EQ(pages("one", kDistinctQuery, any_tag(), {}), (std::vector<J>{J{"Red", "red", "Blue"}}))
        << "a container of one range is served without a range id";

    m_gateway->set_faults({.refuse_cross_partition_distinct = false});
    EXPECT_EQ(pages("tags", kDistinctQuery, any_tag(), {}), (std::vector<J>{J{"Red", "red"}, J{"Blue"}}))
        << "served across ranges, each value once";
}

TEST_F(QueryPagingTest, ThrottlesTheFirstItemQueriesWithRetryAfter) {
    m_gateway->set_faults({.throttle_first_requests = 2, .retry_after_ms = 25});
    Client client(m_gateway->port());
    for (int i = 0; i < 2; ++i) {
        auto throttled = client.query("/dbs/db/colls/paged/docs", kHitQuery, hits());
        EXPECT_EQ(throttled.status, 429);
        EXPECT_EQ(throttled.header("x-ms-retry-after-ms"), "25");
        EXPECT_EQ(throttled.body["code"], "TooManyRequests");
        EXPECT_EQ(throttled.header("x-ms-substatus"), "3200");
        EXPECT_EQ(throttled.body["message"],
                  "Request rate is large. More Request Units may be needed, so no changes were made. Please retry "
                  "this request later. Learn more: http://aka.ms/cosmosdb-error-429");
        EXPECT_EQ(client.get("/dbs").status, 200) << "metadata requests are not throttled";
    }
    EXPECT_EQ(client.query("/dbs/db/colls/paged/docs", kHitQuery, hits()).status, 200);

    m_gateway->set_faults({.throttle_first_requests = 1});
    EXPECT_EQ(client.query("/dbs/db/colls/paged/docs", kHitQuery, hits()).status, 429)
        << "set_faults starts counting again";
    EXPECT_EQ(client.query("/dbs/db/colls/paged/docs", kHitQuery, hits()).status, 200);
}

TEST_F(QueryPagingTest, FailsTheChosenPage) {
    struct Case {
        const char* name;
        Faults faults;
        int status;  // 0: the connection closes without an answer
        bool json;   // the body is JSON
    };
    const Case cases[] = {
        {"500", {.fail_page = 2}, 500, true},
        {"not JSON", {.fail_page = 2, .fail_page_not_json = true}, 200, false},
        {"dropped", {.fail_page = 2, .drop_on_fail_page = true}, 0, false},
    };
    for (const auto& c : cases) {
        m_gateway->set_faults(c.faults);
        Client client(m_gateway->port(), /*keep_alive=*/true);
        auto first = client.query("/dbs/db/colls/paged/docs", kHitQuery, hits(), {.max_item_count = 2});
        ASSERT_EQ(first.status, 200) << c.name;
        auto second = client.query("/dbs/db/colls/paged/docs", kHitQuery, hits(),
                                   {.max_item_count = 2, .continuation = first.header("x-ms-continuation")});
        EXPECT_EQ(second.status, c.status) << c.name;
        if (c.status == 0) {
            EXPECT_EQ(second.text, "") << c.name;
        } else if (c.json) {
            EXPECT_EQ(second.body["code"], "InternalServerError") << c.name;
        } else {
            EXPECT_TRUE(second.body.is_discarded()) << c.name << ": " << second.text;
        }
        EXPECT_EQ(Client(m_gateway->port()).query("/dbs/db/colls/paged/docs", kHitQuery, hits()).status, 200)
            << c.name << ": the gateway goes on serving";
    }
}

TEST_F(QueryPagingTest, PagesThatNeverEnd) {
    struct Case {
        const char* name;
        Faults faults;
        std::string path;
        bool query;  // an item query, else the range list
    };
    const Case cases[] = {
        {"items, fresh", {.endless_item_pages = EndlessPages::Fresh}, "/dbs/db/colls/one/docs", true},
        {"items, repeated", {.endless_item_pages = EndlessPages::Repeated}, "/dbs/db/colls/one/docs", true},
        {"ranges, fresh", {.endless_range_pages = EndlessPages::Fresh}, "/dbs/db/colls/tags/pkranges", false},
        {"ranges, repeated", {.endless_range_pages = EndlessPages::Repeated}, "/dbs/db/colls/tags/pkranges", false},
    };
    for (const auto& c : cases) {
        m_gateway->set_faults(c.faults);
        const bool fresh =
            c.faults.endless_item_pages == EndlessPages::Fresh || c.faults.endless_range_pages == EndlessPages::Fresh;
        Client client(m_gateway->port(), /*keep_alive=*/true);
        std::vector<std::string> continuations;
        Call call;
        for (int page = 0; page < 4; ++page) {
            auto reply = c.query ? client.query(c.path, "SELECT * FROM c", nlohmann::json::array(), call)
                                 : client.get(c.path, call);
            ASSERT_EQ(reply.status, 200) << c.name << ": " << reply.text;
            const auto records = reply.body[c.query ? "Documents" : "PartitionKeyRanges"];
            const std::size_t expected = c.query ? (page == 0 || !fresh ? 5u : 0u) : 2u;
            EXPECT_EQ(records.size(), expected) << c.name << ", page " << page;
            call.continuation = reply.header("x-ms-continuation");
            ASSERT_FALSE(call.continuation.empty()) << c.name;
            continuations.push_back(call.continuation);
        }
        const std::set<std::string> distinct(continuations.begin(), continuations.end());
        EXPECT_EQ(distinct.size(), fresh ? 4u : 1u) << c.name;
    }
}

TEST_F(QueryPagingTest, PadsPagesAndEchoesTheAuthorizationWhenAsked) {
    Client client(m_gateway->port());
    m_gateway->set_faults({.item_page_bytes = 100000});
    auto padded = client.query("/dbs/db/colls/paged/docs", kHitQuery, hits());
    EXPECT_EQ(padded.text.size(), 100000u);
    EXPECT_EQ(ids(padded.body["Documents"]), (nlohmann::json{"hit-a", "hit-b", "hit-c"})) << "still the page, as JSON";

    m_gateway->set_faults({.echo_authorization = true});
    auto echoed = client.get("/dbs");
    EXPECT_EQ(echoed.status, 401);
    EXPECT_EQ(echoed.body["message"],
              "The input authorization token can't serve the request. Received: "
              "type%3Daad%26ver%3D1.0%26sig%3D" +
                  std::string(test_support::kTestToken) +
                  " (decoded: type=aad&ver=1.0&sig=" + test_support::kTestToken + ").");
}

// The escaped echo reads as the plain one once decoded; before, neither the percent signs nor
// the decoded header stand in it as they are.
TEST_F(QueryPagingTest, EchoesTheAuthorizationInJsonEscapesWhenAsked) {
    Client client(m_gateway->port());
    m_gateway->set_faults({.echo_escaped = true, .echo_authorization = true});
    auto echoed = client.get("/dbs");
    EXPECT_EQ(echoed.status, 401);
    EXPECT_EQ(echoed.body["message"],
              "The input authorization token can't serve the request. Received: "
              "type%3Daad%26ver%3D1.0%26sig%3D" +
                  std::string(test_support::kTestToken) +
                  " (decoded: type=aad&ver=1.0&sig=" + test_support::kTestToken + ").");
    EXPECT_EQ(echoed.text.find(std::string("=") + test_support::kTestToken), std::string::npos) << echoed.text;
    EXPECT_EQ(echoed.text.find("%3D"), std::string::npos) << echoed.text;
}

TEST_F(QueryPagingTest, AnswersItemQueriesWithMadeUpBodiesWhenAsked) {
    Client client(m_gateway->port());
    struct Case {
        BulkAnswer answer;
        int status;
        std::string start;
        std::size_t records;  // of a page
    };
    const Case cases[] = {
        {BulkAnswer::OpenBrackets, 500, "[[[[", 0},
        {BulkAnswer::LongMessage, 500, R"({"code":"InternalServerError","message":"éé)", 0},
        {BulkAnswer::EmptyObjects, 200, R"({"_rid":"bulk","Documents":[{},{})", 333},
        {BulkAnswer::EmptyArrays, 200, R"({"_rid":"bulk","Documents":[[],[])", 333},
        {BulkAnswer::Zeros, 200, R"({"_rid":"bulk","Documents":[0,0)", 500},
        {BulkAnswer::OneDenseRecord, 200, R"({"_rid":"bulk","Documents":[[0,0)", 1},
    };
    for (const auto& c : cases) {
        m_gateway->set_faults({.bulk_answer = c.answer, .bulk_bytes = 1000});
        auto answered = client.query("/dbs/db/colls/paged/docs", kHitQuery, hits());
        EXPECT_EQ(answered.status, c.status) << c.start;
        EXPECT_TRUE(answered.text.starts_with(c.start)) << answered.text;
        EXPECT_NEAR(static_cast<double>(answered.text.size()), 1000.0, 50.0) << c.start;
        if (c.status == 200) {
            EXPECT_EQ(answered.body["Documents"].size(), c.records) << c.start;
        }
    }
}

TEST_F(QueryPagingTest, RefusesOrStallsTheFragmentSearchWhenAsked) {
    const std::string fragment_query = R"(SELECT * FROM c WHERE IS_STRING(c["tag"]) AND CONTAINS(c["tag"], @v, true))";
    m_gateway->set_faults({.refuse_ignore_case_contains = true});
    Client client(m_gateway->port());
    for (const std::string& sql : {fragment_query, std::string(kDistinctQuery)}) {
        auto refused = client.query("/dbs/db/colls/one/docs", sql, any_tag());
        EXPECT_EQ(refused.status, 400) << sql;
        EXPECT_EQ(refused.body["code"], "BadRequest") << sql;
        const std::string message = refused.body["message"];
        const std::string errors = message.substr(0, message.find("\r\n")).substr(std::string("Message: ").size());
        EXPECT_EQ(nlohmann::json::parse(errors, nullptr, false)["errors"][0],
                  (nlohmann::json{{"severity", "Error"},
                                  {"location", {{"start", sql.find("CONTAINS")}, {"end", sql.size()}}},
                                  {"code", "SC2050"},
                                  {"message", "The CONTAINS function requires 2 argument(s)."}}))
            << message;
    }
    EXPECT_EQ(client.query("/dbs/db/colls/paged/docs", kHitQuery, hits()).status, 200) << "other queries are served";

    // The client gives up on the stalled answer; everything else is answered whole.
    m_gateway->set_faults({.stall_fragment_queries = true});
    Client stalled(m_gateway->port());
    stalled.raw().set_read_timeout(1, 0);
    EXPECT_EQ(stalled.query("/dbs/db/colls/one/docs", fragment_query, any_tag()).status, 0);
    EXPECT_EQ(client.query("/dbs/db/colls/one/docs", kDistinctQuery, any_tag()).status, 200);
    EXPECT_EQ(client.query("/dbs/db/colls/paged/docs", kHitQuery, hits()).status, 200);
}

TEST_F(QueryPagingTest, DelaysEveryAnswer) {
    m_gateway->set_faults({.delay_ms = 120});
    Client client(m_gateway->port());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(client.get("/dbs").status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(120));
}

}  // namespace
}  // namespace larkspur::tools::cosmos_gateway

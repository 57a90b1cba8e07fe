// make_client and run_query against the test gateway over real HTTPS, with the stub az signed in.
#include "services/cosmos/cosmos.hpp"

#include "test_support/stub_az.hpp"
#include "test_support/temp_home.hpp"
#include "test_support/test_gateway.hpp"
#include "tools/cosmos_gateway/account_data.hpp"

#include <gtest/gtest.h>

#include <set>

namespace larkspur::services::cosmos {
namespace {

using namespace test_support;

// Documents {"id": "d<i>", "pk": <pk>, "n": i} whose partition keys all fall into `range` of `ranges`.
Json documents_in_range(int count, std::size_t range, std::size_t ranges, int first = 0) {
    // Keys k0, k1, … are tried in turn, and only documents whose "/pk" value the gateway places in
    // `range` of `ranges` are kept. Ids and "n" count the kept documents from `first`, while key
    // numbers skip the rejected ones: documents_in_range(4, 2, 3, 4) gives d4 to d7 with n 4 to 7.
    Json documents = Json::array();
    for (int key = 0; static_cast<int>(documents.size()) < count; ++key) {
        Json document = {{"id", "d" + std::to_string(first + documents.size())},
                         {"pk", "k" + std::to_string(key)},
                         {"n", first + static_cast<int>(documents.size())}};
        if (tools::cosmos_gateway::partition_range_of(document, "/pk", ranges) == range) {
            documents.push_back(document);
        }
    }
    return documents;
}

// The "n" of each item, in the order the query returned them, so ordering is checked along with
// membership.
std::vector<int> numbers_of(const std::vector<Json>& items) {
    std::vector<int> numbers;
    for (const auto& item : items) {
        numbers.push_back(item.at("n").get<int>());
    }
    return numbers;
}

class RunQuery : public ::testing::Test {
 protected:
    // Data is written before any gateway starts, and client_for_gateway starts the gateway on it.
    // "colors" cycles Red, green, blue, Reddish by i % 4 over 4 ranges: 8 Red, 8 green, 7 blue and
    // 7 Reddish.
    void SetUp() override {
        fs::create_directories(m_data);
        write_container(m_data, "shop", "orders", numbered_documents(50));
        // Two ranges holding 4 documents each, and a third one left empty between them.
        Json spread = documents_in_range(4, 0, 3);
        for (const auto& document : documents_in_range(4, 2, 3, 4)) {
            spread.push_back(document);
        }
        write_container(m_data, "shop", "spread", spread, 3);
        write_container(m_data, "my db", "ünïcode items", numbered_documents(3));
        Json colors = Json::array();
        for (int i = 0; i < 30; ++i) {
            colors.push_back({{"id", "c" + std::to_string(i)},
                              {"pk", "k" + std::to_string(i)},
                              {"color", std::vector<std::string>{"Red", "green", "blue", "Reddish"}[i % 4]}});
        }
        write_container(m_data, "shop", "colors", colors, 4);
    }

    Client client_for_gateway(tools::cosmos_gateway::Faults faults = {}, const fs::path& role_table = {}) {
        // A new gateway replaces any earlier one in m_gateway, so a test can run several clients
        // each with its own faults.
        m_gateway = start_test_gateway(m_data, faults, role_table);
        auto client = make_client(m_gateway->endpoint());
        if (!client) {
            ADD_FAILURE() << client.error();
            // The test stops outright, because the caller expects a usable Client and none can be
            // returned.
            std::abort();
        }
        // Counters are reset after make_client, so the counts in the tests cover only run_query's
        // requests.
        m_gateway->reset_counters();
        return std::move(*client);
    }

    // Members are built in order: m_data uses m_dir, so it must stay declared after it, and the
    // home and signed-in az are in place before any client asks for a token.
    TempHome m_home{"cosmos-home"};
    StubAz m_az{StubAz::Start::SignedIn};
    TempFolder m_dir{"cosmos-service"};
    fs::path m_data = m_dir / "data";
    std::unique_ptr<tools::cosmos_gateway::Gateway> m_gateway;
};

// With limit 7, max_item_count is 7, so the first page holds exactly 7 items; the loop then stops
// and asks for no further page, which makes 2 requests.
TEST_F(RunQuery, ReturnsExactlyTheLimitAndAsksForNoFurtherPage) {
    auto client = client_for_gateway();
    auto items = run_query({.text = "SELECT * FROM c"}, client, "shop", "orders", 7);
    ASSERT_TRUE(items.has_value()) << items.error();
    EXPECT_EQ(numbers_of(*items), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // The container reference and one page of 7.
    EXPECT_EQ(m_gateway->counters().requests, 2u);
}

// Below the limit, the loop reads until the pager has no more items: the reference plus three
// range pages makes 4 requests, and the empty middle range does not end the reading.
TEST_F(RunQuery, ReadsEveryPageBelowTheLimitThroughEmptyRanges) {
    auto client = client_for_gateway();
    auto items = run_query({.text = "SELECT * FROM c"}, client, "shop", "spread", 200);
    ASSERT_TRUE(items.has_value()) << items.error();
    EXPECT_EQ(numbers_of(*items), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // Reference, then one page per range: the middle one empty but carrying a continuation.
    EXPECT_EQ(m_gateway->counters().requests, 4u);
}

// With limit 4, the first range's page already holds 4 items, so the third range is never asked
// for.
TEST_F(RunQuery, StopsInTheMiddleOfThePagesWhenTheLimitIsReached) {
    auto client = client_for_gateway();
    auto items = run_query({.text = "SELECT * FROM c"}, client, "shop", "spread", 4);
    ASSERT_TRUE(items.has_value()) << items.error();
    EXPECT_EQ(numbers_of(*items), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(m_gateway->counters().requests, 2u);
}

// With limit 0 the loop never runs and max_item_count stays unset; the single request is the
// container reference, which is read even then.
TEST_F(RunQuery, LimitZeroReadsNoItem) {
    auto client = client_for_gateway();
    auto items = run_query({.text = "SELECT * FROM c"}, client, "shop", "orders", 0);
    ASSERT_TRUE(items.has_value()) << items.error();
    EXPECT_TRUE(items->empty());
    EXPECT_EQ(m_gateway->counters().requests, 1u);
}

// Parameters are bound by name, and the OR matches n 3 and 41. A query matching nothing gives an
// empty vector, not an error.
TEST_F(RunQuery, NamedParametersAndEmptyResults) {
    auto client = client_for_gateway();
    Query query{.text = R"(SELECT * FROM c WHERE c["id"] = @v OR c["n"] = @n)",
                .parameters = {{"@v", "d3"}, {"@n", 41}}};
    auto items = run_query(query, client, "shop", "orders", 200);
    ASSERT_TRUE(items.has_value()) << items.error();
    EXPECT_EQ(numbers_of(*items), (std::vector<int>{3, 41}));

    auto none = run_query({.text = R"(SELECT * FROM c WHERE c["id"] = @v)", .parameters = {{"@v", "nothing"}}}, client,
                          "shop", "orders", 200);
    ASSERT_TRUE(none.has_value()) << none.error();
    EXPECT_TRUE(none->empty());
}

// A space and letters outside ASCII in both names must reach the gateway intact for all three
// items to come back.
TEST_F(RunQuery, IdsWithSpacesAndLettersOutsideAscii) {
    auto client = client_for_gateway();
    auto items = run_query({.text = "SELECT * FROM c"}, client, "my db", "ünïcode items", 200);
    ASSERT_TRUE(items.has_value()) << items.error();
    EXPECT_EQ(items->size(), 3u);
}

// Each fault hits a page after the first, so some items were already read; run_query still returns
// only the error, with next_item's "query_items item: " prefix.
TEST_F(RunQuery, FailuresOfAPageDiscardWhatWasRead) {
    struct Case {
        std::string name;
        tools::cosmos_gateway::Faults faults;
        std::string error_part;
    };
    const Case cases[] = {
        {"status 500", {.fail_page = 2}, "HTTP 500 InternalServerError: An unknown error"},
        {"not JSON", {.fail_page = 2, .fail_page_not_json = true}, "is not valid JSON"},
        {"dropped connection", {.fail_page = 2, .drop_on_fail_page = true}, "request failed: "},
    };
    for (const auto& c : cases) {
        auto client = client_for_gateway(c.faults);
        auto items = run_query({.text = "SELECT * FROM c"}, client, "shop", "spread", 200);
        ASSERT_FALSE(items.has_value()) << c.name;
        EXPECT_TRUE(items.error().starts_with("query_items item: ")) << c.name << ": " << items.error();
        EXPECT_NE(items.error().find(c.error_part), std::string::npos) << c.name << ": " << items.error();
    }
}

// The deep document, 200,000 nested arrays, passes the 256-level nesting bound of the response
// reader and fails the whole query. In the second container the lone surrogates become U+FFFD, the
// valid pair is kept, and the extra document comes after the two numbered ones.
TEST_F(RunQuery, ADeepDocumentFailsItsOwnQueryAndALoneSurrogateReadsAsReplacement) {
    // 200,000 levels in 400 KB, far within the service's item size.
    const std::string deep = R"({"id": "deep", "v": )" + std::string(200000, '[') + std::string(200000, ']') + "}";
    write_container(m_data, "shop", "deep", numbered_documents(2), 1, {deep});
    write_container(m_data, "shop", "odd", numbered_documents(2), 1,
                    {R"({"id": "lone", "t": "a\ud800b", "k": "\udc00", "pair": "\ud83d\ude00"})"});
    auto client = client_for_gateway();

    auto refused = run_query({.text = "SELECT * FROM c"}, client, "shop", "deep", 200);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "query_items item: the response (HTTP 200) is nested more than 256 levels deep");

    auto items = run_query({.text = "SELECT * FROM c"}, client, "shop", "odd", 200);
    ASSERT_TRUE(items.has_value()) << items.error();
    ASSERT_EQ(items->size(), 3u);
    EXPECT_EQ((*items)[0].at("id"), "d0");
    EXPECT_EQ((*items)[2], Json::parse(R"({"id": "lone", "t": "a\ufffdb", "k": "\ufffd", "pair": "\ud83d\ude00"})"));

    // The same client goes on reading other containers.
    auto after = run_query({.text = "SELECT * FROM c"}, client, "shop", "orders", 3);
    ASSERT_TRUE(after.has_value()) << after.error();
    EXPECT_EQ(numbers_of(*after), (std::vector<int>{0, 1, 2}));
}

// read_container fails before any query is sent, so the error carries its "container_client: "
// prefix.
TEST_F(RunQuery, MissingContainerFailsTheReference) {
    auto client = client_for_gateway();
    auto items = run_query({.text = "SELECT * FROM c"}, client, "shop", "nowhere", 200);
    ASSERT_FALSE(items.has_value());
    EXPECT_TRUE(items.error().starts_with("container_client: HTTP 404")) << items.error();
}

TEST_F(RunQuery, RefusedAccessNamesTheStatus) {
    // The role table names only another principal, so the gateway refuses the reference with 403,
    // and the error text must not contain the token.
    write_file(m_dir / "roles.txt", "somebody-else\n");
    auto client = client_for_gateway({}, m_dir / "roles.txt");
    auto items = run_query({.text = "SELECT * FROM c"}, client, "shop", "orders", 200);
    ASSERT_FALSE(items.has_value());
    EXPECT_TRUE(items.error().starts_with("container_client: ")) << items.error();
    EXPECT_NE(items.error().find("403"), std::string::npos) << items.error();
    EXPECT_EQ(items.error().find(kTestToken), std::string::npos);
}

TEST_F(RunQuery, ThrottledRequestsAreRetried) {
    // The three throttled requests are retried after 5 ms each inside the client, giving 2 + 3
    // requests. Throttling falls on the query page here, not the reference.
    auto client = client_for_gateway({.throttle_first_requests = 3, .retry_after_ms = 5});
    auto items = run_query({.text = "SELECT * FROM c"}, client, "shop", "orders", 5);
    ASSERT_TRUE(items.has_value()) << items.error();
    EXPECT_EQ(items->size(), 5u);
    EXPECT_EQ(m_gateway->counters().requests, 2u + 3u);
}

TEST_F(RunQuery, ThrottlingBeyondTheRetryBoundIsAnError) {
    // The reference succeeds, as the "query_items item" prefix shows; the page is then tried ten
    // times in all before its 429 is returned, giving 1 + 10 requests.
    auto client = client_for_gateway({.throttle_first_requests = 1000, .retry_after_ms = 1});
    auto items = run_query({.text = "SELECT * FROM c"}, client, "shop", "orders", 5);
    ASSERT_FALSE(items.has_value());
    EXPECT_TRUE(items.error().starts_with("query_items item: HTTP 429")) << items.error();
    EXPECT_EQ(m_gateway->counters().requests, 1u + 10u);
}

TEST_F(RunQuery, CrossPartitionDistinctRunsOncePerRange) {
    auto client = client_for_gateway();
    // CONTAINS with true ignores case, so "RE" matches Red, Reddish and green but not blue.
    Query query{.text = R"(SELECT DISTINCT VALUE c["color"] FROM c WHERE IS_STRING(c["color"]) AND )"
                        R"(CONTAINS(c["color"], @v, true))",
                .parameters = {{"@v", "RE"}}};
    auto items = run_query(query, client, "shop", "colors", 25);
    ASSERT_TRUE(items.has_value()) << items.error();
    // A multiset, so that a value returned by more than one range would fail the comparison.
    std::multiset<std::string> values;
    for (const auto& item : *items) {
        values.insert(item.get<std::string>());
    }
    EXPECT_EQ(values, (std::multiset<std::string>{"Red", "Reddish", "green"}));
}

// Four queries on one client make a single az call, because the token is cached, and reuse one
// connection.
TEST_F(RunQuery, OneClientSignsInOnceAndUsesOneConnection) {
    auto client = client_for_gateway();
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(run_query({.text = "SELECT * FROM c"}, client, "shop", "orders", 3).has_value());
    }
    EXPECT_EQ(line_count(m_az.log()), 1u);
    EXPECT_EQ(m_gateway->counters().connections, 1u);
}

// The service refuses the cached token (revoked, say): it is dropped, az asked again, and the
// request sent once more with the new token if it is another one, never a third time.
TEST_F(RunQuery, ARefusedTokenIsReplacedOnceForTheRequestAtHand) {
    struct Case {
        std::string name;
        std::string next_token;  // what az gives once the first was refused
        bool succeeds;
        std::size_t requests;
    };
    // Expected requests: an accepted new token means the refused reference, the reference sent
    // again, and the page, so 3; a new token that is also refused means 2; the same token is not
    // sent again, so 1.
    const Case cases[] = {
        {"a token the service takes", kTestToken, true, 1 + 2},
        {"another refused token", "another-refused-token", false, 2},
        {"the same refused token", "refused-token", false, 1},
    };
    for (const auto& c : cases) {
        // A fresh StubAz for each case. make_client takes refused-token from the first answer, and
        // the second answer is what az gives when asked again.
        const StubAz az(StubAz::Start::SignedIn);
        az.answer("account-get-access-token", R"({"accessToken":"refused-token","expires_on":4070908800})");
        auto client = client_for_gateway();
        az.answer("account-get-access-token", R"({"accessToken":")" + c.next_token + R"(","expires_on":4070908800})");

        auto items = run_query({.text = "SELECT * FROM c"}, client, "shop", "orders", 5);
        EXPECT_EQ(items.has_value(), c.succeeds) << c.name;
        if (!items) {
            EXPECT_TRUE(items.error().starts_with("container_client: HTTP 401")) << c.name << ": " << items.error();
            EXPECT_EQ(items.error().find("refused-token"), std::string::npos) << items.error();
        }
        EXPECT_EQ(m_gateway->counters().requests, c.requests) << c.name;
        // Two az calls in each case: one from make_client and one after the refusal.
        EXPECT_EQ(line_count(az.log()), 2u) << c.name;
    }
}

// No gateway is started here; make_client is checked only up to the token, with az signed in.
class MakeClient : public ::testing::Test {
 protected:
    TempHome m_home{"cosmos-home"};
    StubAz m_az{StubAz::Start::SignedIn};
};

// Each endpoint fails in parse_url before any tool runs, as the empty az log shows. A host without
// a scheme is refused, not given one.
TEST_F(MakeClient, EndpointThatIsNotAUrlRunsNothing) {
    struct Case {
        std::string endpoint;
        std::string error_start;
    };
    const Case cases[] = {
        {"", "invalid Cosmos endpoint : "},
        {"not a url", "invalid Cosmos endpoint not a url: "},
        {"account.documents.azure.com", "invalid Cosmos endpoint account.documents.azure.com: "},
    };
    for (const auto& c : cases) {
        auto client = make_client(c.endpoint);
        ASSERT_FALSE(client.has_value()) << c.endpoint;
        EXPECT_TRUE(client.error().starts_with(c.error_start)) << client.error();
        EXPECT_GT(client.error().size(), c.error_start.size()) << client.error();
    }
    EXPECT_EQ(line_count(m_az.log()), 0u);
}

// Plain http is refused by create_client, still before any token is asked for. The loopback
// address on port 9 is accepted, since make_client only needs a token and sends no request.
TEST_F(MakeClient, PlainHttpIsRefusedUnlessTheHostIsLoopback) {
    auto refused = make_client("http://cosmos.example.com/");
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().starts_with("failed to build Cosmos client: refusing plain http to cosmos.example.com"))
        << refused.error();
    EXPECT_EQ(line_count(m_az.log()), 0u);

    auto local = make_client("http://127.0.0.1:9/");
    EXPECT_TRUE(local.has_value()) << local.error();
}

TEST_F(MakeClient, NoTokenFromEitherToolFailsTheCredentialWithoutShowingIt) {
    // az exits 1 with a token on standard output, which is ignored, and its first standard error
    // line is reported. azd prints cut-off JSON, which is reported only as unreadable.
    auto answers = m_az.answers();
    // az prints a token but fails; azd prints a broken answer holding one: neither may show up.
    write_file(answers / "account-get-access-token.stdout",
               R"({"accessToken":"az-secret-token","expires_on":4070908800})");
    write_file(answers / "account-get-access-token.stderr",
               "WARNING: something\nERROR: Please run 'az login' to setup account.\n");
    write_file(answers / "account-get-access-token.exit", "1\n");
    auto tools = m_az.tools();
    write_file(tools / "azd", "#!/bin/sh\necho '{\"token\": \"azd-secret-token\", '\nexit 0\n");
    fs::permissions(tools / "azd", fs::perms::owner_all);

    auto client = make_client("https://127.0.0.1:9/");
    ASSERT_FALSE(client.has_value());
    // Both tools' reasons are joined into one error, and neither token appears in it.
    EXPECT_EQ(client.error(),
              "failed to build credential: no developer tool gave a token "
              "(az: WARNING: something; azd: unreadable token output)");
    EXPECT_EQ(client.error().find("secret-token"), std::string::npos);
}

TEST_F(MakeClient, AToolPrintingWithoutEndIsEndedAndNamed) {
    // Both tools print the same lines on standard output without end, so each is ended by the 16
    // MiB output limit.
    const fs::path bin = m_az.root() / "flooding-bin";
    std::string lines;
    while (lines.size() < 1024 * 1024)
        lines += R"({"accessToken": "t", "expires_on": 4070908800},)"
                 "\n";
    write_file(bin / "lines.json", lines);
    for (const char* tool : {"az", "azd"}) {
        write_file(bin / tool, "#!/bin/sh\nwhile :; do cat '" + (bin / "lines.json").string() + "'; done\n");
        fs::permissions(bin / tool, fs::perms::owner_all);
    }
    const ScopedEnv path("PATH", bin.string() + ":" + m_az.tools().string());
    // Cached tokens are dropped, so make_client has to run both tools rather than reuse an earlier
    // token.
    forget_tokens();

    auto client = make_client("https://127.0.0.1:9/");
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(
        client.error(),
        "failed to build credential: no developer tool gave a token "
        "(az: az account get-access-token printed more than 16 MiB; azd: azd auth token printed more than 16 MiB)");
}

}  // namespace
}  // namespace larkspur::services::cosmos

// The client against a gateway that misbehaves, over real HTTPS: retry waits beyond any bound,
// pages and partition key ranges that never end, oversized and endless bodies, refusals that
// echo the authorization header or run to megabytes, pages of far too many records, and a CLI
// that prints an empty token. Each must end as an error text, soon, without the token.
#include "platform/cosmos_client/cosmos_client.hpp"

#include "platform/cosmos_client/page_records.hpp"
#include "platform/cosmos_client/requests.hpp"
#include "test_support/stub_az.hpp"
#include "test_support/temp_home.hpp"
#include "test_support/test_gateway.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace larkspur::platform::cosmos_client {
namespace {

using namespace test_support;
using namespace std::chrono_literals;

struct Outcome {
    std::vector<Json> items;
    std::optional<std::string> error;
};

// Every item of the query until its end or its first error.
Outcome read_all(Client& client, FeedPager pager) {
    Outcome outcome;
    while (true) {
        auto item = next_item(client, pager);
        if (!item) {
            outcome.error = item.error();
            return outcome;
        }
        if (!item->has_value()) {
            return outcome;
        }
        outcome.items.push_back(std::move(**item));
    }
}

class ServerFaults : public ::testing::Test {
 protected:
    void SetUp() override {
        write_container(m_data, "shop", "orders", numbered_documents(5));
        Json tagged = Json::array();
        for (int i = 0; i < 6; ++i) {
            tagged.push_back({{"id", "t" + std::to_string(i)}, {"pk", "k" + std::to_string(i)}, {"tag", "red"}});
        }
        write_container(m_data, "shop", "tagged", tagged, 2);
        write_container(m_data, "shop", "wide", Json::array(), 4096);
    }

    Client client_for(const gateway::Faults& faults) {
        m_gateway = start_test_gateway(m_data, faults);
        auto endpoint = http::parse_url(m_gateway->endpoint());
        auto client = create_client(*endpoint, DeveloperToolsCredential{});
        if (!client) {
            ADD_FAILURE() << client.error();
            std::abort();
        }
        return std::move(*client);
    }

    static FeedPager all_items(const std::string& container) {
        return *query_items("shop", container, {.text = "SELECT * FROM c"}, {.max_item_count = 200});
    }

    // The suggestion query: refused across ranges, so it reads the partition key ranges.
    static FeedPager distinct_tags(const std::string& container) {
        Query query{.text = R"(SELECT DISTINCT VALUE c["tag"] FROM c WHERE IS_STRING(c["tag"]) AND )"
                            R"(CONTAINS(c["tag"], @v, true))",
                    .parameters = {{"@v", "r"}}};
        return *query_items("shop", container, query, {.max_item_count = 25});
    }

    TempFolder m_dir{"server-faults"};
    fs::path m_data = m_dir / "data";
    TempHome m_home{"server-faults-home"};
    StubAz m_az{StubAz::Start::SignedIn};
    std::unique_ptr<gateway::Gateway> m_gateway;
};

TEST_F(ServerFaults, ARetryWaitIsClampedToWhatIsLeftOfTheBudget) {
    constexpr std::int64_t kForever = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::string name;
        int throttled;
        std::size_t items;
        std::optional<std::string> error_start;
    };
    const Case cases[] = {
        // The one retry comes once the budget is spent, and is answered.
        {"throttled once", 1, 5, std::nullopt},
        // After the budget no retry is left: the throttled answer stands.
        {"throttled always", 1000, 0, "HTTP 429 TooManyRequests"},
    };
    for (const auto& c : cases) {
        auto client = client_for({.throttle_first_requests = c.throttled, .retry_after_ms = kForever});
        client.retry.max_total_wait = 200ms;
        auto outcome = read_all(client, all_items("orders"));
        EXPECT_EQ(outcome.items.size(), c.items) << c.name;
        EXPECT_EQ(outcome.error.has_value(), c.error_start.has_value()) << c.name << ": " << outcome.error.value_or("");
        if (outcome.error && c.error_start) {
            EXPECT_TRUE(outcome.error->starts_with(*c.error_start)) << c.name << ": " << *outcome.error;
        }
        EXPECT_EQ(m_gateway->counters().requests, 2u) << c.name;
    }
}

TEST_F(ServerFaults, TheBudgetStaysNineRetriesAndThirtySeconds) {
    EXPECT_EQ(
        RetryPolicy{},
        (RetryPolicy{.max_retries = 9, .max_unavailable_retries = 3, .max_total_wait = 30s, .default_wait = 100ms}));
}

TEST_F(ServerFaults, PagesThatNeverEndEndTheQuery) {
    using gateway::EndlessPages;
    const auto too_many_ranges =
        "the container has more than " + std::to_string(kMaxPartitionKeyRanges) + " partition key ranges";
    struct Case {
        std::string name;
        gateway::Faults faults;
        FeedPager pager;
        std::size_t items;  // given before the error
        std::string error;
        std::uint64_t requests;
    };
    const Case cases[] = {
        {"items, the same continuation again",
         {.endless_item_pages = EndlessPages::Repeated},
         all_items("orders"),
         5,
         "the service repeated a continuation of the query",
         2},
        {"items, a new continuation on every page",
         {.endless_item_pages = EndlessPages::Fresh},
         all_items("orders"),
         5,
         "the query did not end within " + std::to_string(kMaxQueryPages) + " pages",
         kMaxQueryPages},
        // The refusal, then the range list pages.
        {"ranges, the same continuation again",
         {.endless_range_pages = EndlessPages::Repeated},
         distinct_tags("tagged"),
         0,
         "the service repeated a continuation of the partition key ranges",
         1 + 2},
        {"ranges, all of them again on every page",
         {.endless_range_pages = EndlessPages::Fresh},
         distinct_tags("wide"),
         0,
         too_many_ranges,
         1 + 2},
    };
    for (const auto& c : cases) {
        auto client = client_for(c.faults);
        auto outcome = read_all(client, c.pager);
        EXPECT_EQ(outcome.items.size(), c.items) << c.name;
        EXPECT_EQ(outcome.error, c.error) << c.name;
        EXPECT_EQ(m_gateway->counters().requests, c.requests) << c.name;
    }
}

TEST_F(ServerFaults, ABodyAboveTheLimitEndsTheRequest) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    struct Case {
        std::string name;
        gateway::Faults faults;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"a page of 63 MiB", {.item_page_bytes = 63 * kMiB}, std::nullopt},
        {"a page just above 64 MiB", {.item_page_bytes = 64 * kMiB + 1}, "request failed: response larger than 64 MiB"},
        {"a body that never ends", {.endless_item_body = true}, "request failed: response larger than 64 MiB"},
    };
    for (const auto& c : cases) {
        auto client = client_for(c.faults);
        auto outcome = read_all(client, all_items("orders"));
        EXPECT_EQ(outcome.error, c.error) << c.name;
        EXPECT_EQ(outcome.items.size(), c.error ? 0u : 5u) << c.name;
        // The same client goes on working once the server behaves.
        m_gateway->set_faults({});
        auto after = read_all(client, all_items("orders"));
        EXPECT_FALSE(after.error.has_value()) << c.name << ": " << after.error.value_or("");
        EXPECT_EQ(after.items.size(), 5u) << c.name;
    }
}

// Echoed as it is and percent-encoded, or with JSON escapes that only decoding undoes: the
// letters of the token as \u escapes, the percent signs of the encoded header as \u0025.
TEST_F(ServerFaults, AnEchoedAuthorizationHeaderShowsNoToken) {
    for (const bool escaped : {false, true}) {
        for (const std::string& token : {std::string(kTestToken), std::string("sec+ret/to=ken~with.reserved%chars")}) {
            m_az.answer("account-get-access-token", Json{{"accessToken", token}, {"expires_on", 4070908800}}.dump());
            forget_tokens();
            auto client = client_for({.echo_escaped = escaped, .echo_authorization = true});
            auto container = read_container(client, "shop", "orders");
            ASSERT_FALSE(container.has_value());
            const std::string& text = container.error();
            EXPECT_TRUE(text.starts_with("HTTP 401 Unauthorized: ")) << text;
            EXPECT_NE(
                text.find("Received: type%3Daad%26ver%3D1.0%26sig%3D<token> (decoded: type=aad&ver=1.0&sig=<token>)"),
                std::string::npos)
                << text;
            EXPECT_EQ(text.find(token), std::string::npos) << text;
            EXPECT_EQ(text.find(percent_encode(token)), std::string::npos) << text;
        }
    }
}

// What a refused answer's error text takes from its body: the service's error form only from a
// body of at most 64 KiB, its message cut to 300 scalars, and an excerpt of any other body. A
// longer body is not received to its end: its connection is dropped and the next query
// connects afresh.
TEST_F(ServerFaults, ARefusedAnswersTextTakesLittleOfItsBody) {
    using gateway::BulkAnswer;
    const std::string opening = R"({"code":"InternalServerError","message":")";
    auto times = [](std::string_view text, std::size_t count) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) out += text;
        return out;
    };
    struct Case {
        std::string name;
        BulkAnswer answer;
        std::size_t bytes;
        std::string error;
        std::uint64_t connections;  // once the same client sent one more query
    };
    const Case cases[] = {
        {"a message of 20 kB", BulkAnswer::LongMessage, 20000, "HTTP 500 InternalServerError: " + times("é", 300), 1},
        {"a message of 8 MB", BulkAnswer::LongMessage, 8000000,
         "HTTP 500: " + opening + times("é", 300 - opening.size()), 2},
        {"20 MB of open brackets", BulkAnswer::OpenBrackets, 20000000, "HTTP 500: " + times("[", 300), 2},
    };
    for (const auto& c : cases) {
        auto client = client_for({.bulk_answer = c.answer, .bulk_bytes = c.bytes});
        auto outcome = read_all(client, all_items("orders"));
        EXPECT_EQ(outcome.error, c.error) << c.name;
        EXPECT_TRUE(outcome.items.empty()) << c.name;
        m_gateway->set_faults({});
        auto after = read_all(client, all_items("orders"));
        EXPECT_FALSE(after.error.has_value()) << c.name << ": " << after.error.value_or("");
        EXPECT_EQ(after.items.size(), 5u) << c.name;
        EXPECT_EQ(m_gateway->counters().connections, c.connections) << c.name;
    }
}

// The service never puts more records in a page than the page-size hint asks for; a page that
// does, or one of so many values that building them would take gigabytes, is refused unbuilt.
TEST_F(ServerFaults, APageOfTooManyRecordsOrValuesIsRefused) {
    using gateway::BulkAnswer;
    struct Case {
        std::string name;
        BulkAnswer answer;
        std::size_t bytes;
        std::size_t items;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"20 records of {}", BulkAnswer::EmptyObjects, 20 * 3, 20, std::nullopt},
        {"20 records of 0", BulkAnswer::Zeros, 20 * 2, 20, std::nullopt},
        {"21 records of 0", BulkAnswer::Zeros, 21 * 2, 0, "the page holds more than the 20 Documents asked for"},
        {"10 MB of {}", BulkAnswer::EmptyObjects, 10000000, 0, "the page holds more than the 20 Documents asked for"},
        {"10 MB of []", BulkAnswer::EmptyArrays, 10000000, 0, "the page holds more than the 20 Documents asked for"},
        {"one record of 2 million values", BulkAnswer::OneDenseRecord, 4000000, 1, std::nullopt},
        {"one record of 3 million values", BulkAnswer::OneDenseRecord, 6000000, 0,
         "the page holds more than " + std::to_string(kMaxPageValues) + " values"},
    };
    for (const auto& c : cases) {
        auto client = client_for({.bulk_answer = c.answer, .bulk_bytes = c.bytes});
        auto pager = *query_items("shop", "orders", {.text = "SELECT * FROM c"}, {.max_item_count = 20});
        auto outcome = read_all(client, std::move(pager));
        EXPECT_EQ(outcome.error, c.error) << c.name;
        EXPECT_EQ(outcome.items.size(), c.items) << c.name;
    }
}

// An az that prints an empty token has not given one: azd is asked next, and no request goes
// out with an empty signature.
TEST_F(ServerFaults, AnEmptyTokenIsNoToken) {
    const fs::path azd = m_az.tools() / "azd";
    struct Case {
        std::string name;
        std::string az_output;
        std::optional<std::string> azd_output;  // none: no azd on PATH
        std::optional<std::string> error;
        std::uint64_t requests;
    };
    const Case cases[] = {
        {"az empty, no azd", R"({"accessToken": "", "expires_on": 4070908800})", std::nullopt,
         "failed to get an access token: no developer tool gave a token (az: az printed an empty token; azd: Azure "
         "Developer CLI ('azd') not found on PATH)",
         0},
        {"az empty, azd empty", R"({"accessToken": " ", "expires_on": 4070908800})",
         R"({"token": "", "expiresOn": "2099-01-01T00:00:00Z"})",
         "failed to get an access token: no developer tool gave a token (az: az printed an empty token; azd: azd "
         "printed an empty token)",
         0},
        {"az empty, azd answers", R"({"accessToken": "", "expires_on": 4070908800})",
         std::string(R"({"token": ")") + kTestToken + R"(", "expiresOn": "2099-01-01T00:00:00Z"})", std::nullopt, 1},
    };
    for (const auto& c : cases) {
        m_az.answer("account-get-access-token", c.az_output);
        fs::remove(azd);
        if (c.azd_output) {
            write_file(azd, "#!/bin/sh\n/bin/cat <<'END'\n" + *c.azd_output + "\nEND\n");
            fs::permissions(azd, fs::perms::owner_all);
        }
        forget_tokens();
        auto client = client_for({});
        const auto runs_before = line_count(m_az.log());
        auto container = read_container(client, "shop", "orders");
        EXPECT_EQ(container.has_value() ? std::nullopt : std::optional(container.error()), c.error) << c.name;
        EXPECT_EQ(m_gateway->counters().requests, c.requests) << c.name;
        EXPECT_EQ(line_count(m_az.log()) - runs_before, 1u) << c.name;
    }
    fs::remove(azd);
    forget_tokens();
}

}  // namespace
}  // namespace larkspur::platform::cosmos_client

// Item queries over a container of several partition key ranges, against our gateway over real
// HTTPS. The gateway refuses, as the service does, a query across ranges that does not ask for it
// with x-ms-documentdb-query-enablecrosspartition, so every answer read here shows the client's
// requests carry that header.
#include "platform/cosmos_client/cosmos_client.hpp"

#include "test_support/stub_az.hpp"
#include "test_support/temp_home.hpp"
#include "test_support/test_gateway.hpp"
#include "tools/cosmos_gateway/account_data.hpp"

#include <gtest/gtest.h>

#include <set>

namespace larkspur::platform::cosmos_client {
namespace {

using namespace test_support;

class ItemQuery : public ::testing::Test {
 protected:
    void SetUp() override {
        // Two documents in each of ranges 0 and 2 of three, none in range 1.
        Json documents = Json::array();
        for (int key = 0; documents.size() < 4; ++key) {
            std::string id = "d";
            id += std::to_string(documents.size());
            std::string pk = "k";
            pk += std::to_string(key);
            Json document = {
                {"id", std::move(id)}, {"pk", std::move(pk)}, {"tag", documents.size() % 2 == 0 ? "Red" : "Reddish"}};
            const auto range = tools::cosmos_gateway::partition_range_of(document, "/pk", 3);
            if (range == (documents.size() < 2 ? 0u : 2u)) {
                documents.push_back(document);
            }
        }
        write_container(m_data, "shop", "spread", documents, 3);
        m_gateway = start_test_gateway(m_data);
    }

    // The ids or values the query gives, or its error.
    std::expected<std::multiset<std::string>, std::string> read_all(FeedPager pager) {
        auto endpoint = http::parse_url(m_gateway->endpoint());
        auto client = create_client(*endpoint, DeveloperToolsCredential{});
        if (!client) {
            return std::unexpected(client.error());
        }
        std::multiset<std::string> read;
        while (true) {
            auto item = next_item(*client, pager);
            if (!item) {
                return std::unexpected(item.error());
            }
            if (!item->has_value()) {
                return read;
            }
            read.insert((*item)->is_object() ? (**item)["id"].get<std::string>() : (*item)->get<std::string>());
        }
    }

    TempFolder m_dir{"item-query"};
    fs::path m_data = m_dir / "data";
    TempHome m_home{"item-query-home"};
    StubAz m_az{StubAz::Start::SignedIn};
    std::unique_ptr<gateway::Gateway> m_gateway;
};

TEST_F(ItemQuery, ReadsEveryRangeOfTheContainer) {
    for (std::uint32_t page_size : {1u, 200u}) {
        auto all = read_all(*query_items("shop", "spread", {.text = "SELECT * FROM c"}, {.max_item_count = page_size}));
        ASSERT_TRUE(all.has_value()) << page_size << ": " << all.error();
        EXPECT_EQ(*all, (std::multiset<std::string>{"d0", "d1", "d2", "d3"})) << page_size;
    }
    Query red{.text = R"(SELECT * FROM c WHERE c["tag"] = @v)", .parameters = {{"@v", "Red"}}};
    auto reds = read_all(*query_items("shop", "spread", red, {}));
    ASSERT_TRUE(reds.has_value()) << reds.error();
    EXPECT_EQ(*reds, (std::multiset<std::string>{"d0", "d2"}));
}

TEST_F(ItemQuery, ReadsADistinctQueryRangeByRangeOnceItIsRefusedAcrossThem) {
    Query tags{.text = R"(SELECT DISTINCT VALUE c["tag"] FROM c WHERE IS_STRING(c["tag"]) AND )"
                       R"(CONTAINS(c["tag"], @v, true))",
               .parameters = {{"@v", "red"}}};
    auto values = read_all(*query_items("shop", "spread", tags, {.max_item_count = 25}));
    ASSERT_TRUE(values.has_value()) << values.error();
    EXPECT_EQ(*values, (std::multiset<std::string>{"Red", "Reddish"})) << "each value once";
    EXPECT_EQ(m_gateway->counters().requests, 1u + 1u + 3u) << "refused, the range list, one query per range";
}

}  // namespace
}  // namespace larkspur::platform::cosmos_client

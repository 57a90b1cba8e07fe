// Home on an account whose documents carry payloads (bodies far longer than any key), through
// our gateway: a small scan cache, a key other than the payload proposed, and, with the payload
// chosen as the key, its values shown by their start and followed whole.
#include "screens/home/home_fixture.hpp"

#include "platform/text/text.hpp"
#include "test_support/payload_account.hpp"

namespace larkspur::screens::home::testing {
namespace {

constexpr std::size_t kPayloadBytes = 256 * 1024;

class PayloadHome : public HomeScreen {
 protected:
    void SetUp() override {
        HomeScreen::SetUp();
        fs::remove_all(m_data / "shop");
        account::write_payload_account(m_data, {.payload_bytes = kPayloadBytes});
    }
};

TEST_F(PayloadHome, PayloadsAreNeitherCachedNorProposedAndAreFollowedWhole) {
    start_gateway();
    HeadlessWindow& window = open();
    m_host.run_until_idle();
    const auto cache_size = fs::file_size(services::local_store::scan_cache_path(m_endpoint));
    EXPECT_LT(cache_size, 64u * 1024);
    const std::string body_key = key_id("bulk/archive", "body");
    EXPECT_NE(selected_value(setup_selects(window)[0]), body_key);

    window.change(setup_selects(window)[0], body_key);
    window.click(window.by_text("🔎"));
    follow(window, account::kPayloadFragment);
    m_host.run_until_idle();

    // Twenty values, each in both containers: the list shows the start of each.
    const auto rows = window.all_by_class("match-row");
    ASSERT_EQ(rows.size(), 20u);
    const std::string first = account::payload_text(0, kPayloadBytes);
    const std::string shown = platform::text::shown_text(first);
    EXPECT_EQ(text_of(rows[0]->by_class("match-value")), shown);
    EXPECT_EQ(text_of(rows[0]->by_class("match-count")), "2 documents");

    window.click(rows[0]);
    m_host.run_until_idle();
    EXPECT_EQ(heading(window), "body = " + shown);
    // Both written at the same _ts, which a first opening orders by: lanes by name.
    EXPECT_EQ(texts_of(window, "lane-name"), (std::vector<std::string>{"bulk/archive", "bulk/inbox"}));
    EXPECT_TRUE(services::local_store::recent_values_for(m_endpoint).front().value == first);

    // The document panel shows the whole document.
    const auto blocks = window.all_by_class("block");
    ASSERT_EQ(blocks.size(), 2u);
    window.click(blocks[0]);
    const std::string json = text_of(window.by_class("doc-json"));
    EXPECT_NE(json.find("\"body\": \"" + first + "\""), std::string::npos);
}

}  // namespace
}  // namespace larkspur::screens::home::testing

// Opening accounts from the Welcome screen: the chooser and "Connect →", and the recent
// accounts with "Open →" and "✕", each checked against history.json and the windows opened.
#include <gtest/gtest.h>

#include "screens/welcome/welcome_test_support.hpp"
#include "services/local_store/store.hpp"

namespace larkspur::screens::welcome::testing {
namespace {

using services::local_store::load_store;
using services::local_store::remember_account;

// kOrders and kOtherOrders share the name "orders" but differ in endpoint and resource group. The
// chooser looks accounts up by name, so it cannot tell these two apart.
const CosmosAccount kOrders = account("orders", "rg-shop", "https://orders-1/");
const CosmosAccount kInvoices = account("invoices", "rg-shop", "https://invoices/");
// Same name as kOrders, in another subscription.
const CosmosAccount kOtherOrders = account("orders", "rg-lab", "https://orders-2/");

// Returns a copy carrying a subscription id, to match the record that "Connect →" remembers for an
// account listed under that subscription.
CosmosAccount in_subscription(CosmosAccount account, std::string subscription_id) {
    account.subscription_id = std::move(subscription_id);
    return account;
}

// The recent accounts' names as shown, in document order, which is the store's newest-first order.
std::vector<std::string> recent_labels(const headless::HeadlessWindow& window) {
    std::vector<std::string> labels;
    for (const auto* label : window.all_by_class("profile-label")) labels.push_back(label->text_content());
    return labels;
}

class WelcomeAccountsTest : public WelcomeTest {
 protected:
    // Every test starts signed in with two subscriptions. s1 lists orders and invoices, and s2
    // lists the other orders, so discovery finds three accounts, two of them named "orders".
    void SetUp() override {
        signed_in_as("Contoso Dev");
        subscriptions({{"s1", "Shop"}, {"s2", "Lab"}});
        accounts_in("s1", {kOrders, kInvoices});
        accounts_in("s2", {kOtherOrders});
    }
};

TEST_F(WelcomeAccountsTest, ConnectRemembersTheFirstAccountOfThatNameAndOpensItsWindow) {
    auto& window = open_welcome();
    host.run_until_idle();
    const auto* select = window.by_tag("select");
    ASSERT_NE(select, nullptr);
    std::vector<std::string> values;
    for (const auto* option : select->all_by_tag("option")) values.push_back(option->value());
    // The empty placeholder comes first, then the names in discovery order. Both "orders" accounts
    // carry the same value, so the value alone cannot say which one is meant.
    EXPECT_EQ(values, (std::vector<std::string>{"", "orders", "invoices", "orders"}));
    EXPECT_TRUE(select->all_by_tag("option")[0]->selected());
    // While the placeholder's empty value is chosen, "Connect →" stays disabled.
    EXPECT_TRUE(window.by_text("Connect →")->disabled());

    window.change(select, "orders");
    EXPECT_FALSE(window.by_text("Connect →")->disabled());
    EXPECT_FALSE(select->all_by_tag("option")[0]->selected());
    window.change(select, "");
    EXPECT_TRUE(window.by_text("Connect →")->disabled());
    EXPECT_TRUE(select->all_by_tag("option")[0]->selected());

    window.change(select, "orders");
    // connect_clicked takes the first account named "orders" in the shown list, which is the s1
    // one. It remembers it in history.json and opens its window through the provided opener.
    window.click(window.by_text("Connect →"));
    const CosmosAccount remembered = in_subscription(kOrders, "s1");
    EXPECT_EQ(load_store().recent_accounts, std::vector<CosmosAccount>{remembered});
    EXPECT_EQ(recent_labels(window), std::vector<std::string>{"orders"});
    EXPECT_EQ(window.by_class("profile-sub")->text_content(), "rg-shop");
    // Window 0 is the Welcome window and window 1 is the account's.
    ASSERT_EQ(host.window_count(), 2u);
    EXPECT_EQ(host.window(1).title(), "larkspur 0.1.14 — orders");
    EXPECT_EQ(host.window(1).config().width, 1100);
    EXPECT_EQ(host.window(1).config().height, 760);
    EXPECT_EQ(window.by_tag("select")->value(), "orders") << "the chooser keeps its choice";

    // A second click adds no second history entry for the same account, yet it opens one more
    // window.
    window.click(window.by_text("Connect →"));
    EXPECT_EQ(host.window_count(), 3u) << "every click opens another window";
    EXPECT_EQ(host.window(2).title(), "larkspur 0.1.14 — orders");
    EXPECT_EQ(load_store().recent_accounts, std::vector<CosmosAccount>{remembered});
}

TEST_F(WelcomeAccountsTest, RecentAccountsOpenAndForgetThroughTheStore) {
    // Remembered invoices first, then orders, so the store answers orders first.
    remember_account(kInvoices);
    remember_account(kOrders);
    auto& window = open_welcome();
    host.run_until_idle();
    ASSERT_NE(window.by_class("profile-section"), nullptr);
    EXPECT_EQ(window.by_class("profile-section")->by_tag("h3")->text_content(), "Recent");
    EXPECT_EQ(recent_labels(window), (std::vector<std::string>{"orders", "invoices"}));

    const auto open_buttons = window.all_by_text("Open →");
    ASSERT_EQ(open_buttons.size(), 2u);
    EXPECT_EQ(open_buttons[1]->attribute("class"), "btn btn-open btn-small");
    // Opening the second entry (invoices) moves it to the front, on screen and in history.json,
    // and opens its window.
    window.click(open_buttons[1]);
    EXPECT_EQ(recent_labels(window), (std::vector<std::string>{"invoices", "orders"}));
    EXPECT_EQ(load_store().recent_accounts, (std::vector<CosmosAccount>{kInvoices, kOrders}));
    ASSERT_EQ(host.window_count(), 2u);
    EXPECT_EQ(host.window(1).title(), "larkspur 0.1.14 — invoices");

    const auto forget_buttons = window.all_by_text("✕");
    ASSERT_EQ(forget_buttons.size(), 2u);
    EXPECT_EQ(forget_buttons[1]->attribute("title"), "Forget this account");
    // After the reorder the second "✕" belongs to orders. Forgetting it leaves only invoices.
    window.click(forget_buttons[1]);
    EXPECT_EQ(recent_labels(window), std::vector<std::string>{"invoices"});
    EXPECT_EQ(load_store().recent_accounts, std::vector<CosmosAccount>{kInvoices});
    // Forgetting the last account removes the whole "Recent" section, and forgetting never opens a
    // window.
    window.click(window.by_text("✕"));
    EXPECT_EQ(window.by_class("profile-section"), nullptr);
    EXPECT_TRUE(load_store().recent_accounts.empty());
    EXPECT_EQ(host.window_count(), 2u);
}

TEST_F(WelcomeAccountsTest, WithoutTheCliRecentAccountsCannotBeOpenedButCanBeForgotten) {
    ::setenv("PATH", path_without_az().c_str(), 1);
    remember_account(kOrders);
    auto& window = open_welcome();
    host.run_until_idle();

    const auto* open = window.by_text("Open →");
    EXPECT_TRUE(open->disabled());
    EXPECT_EQ(open->attribute("title"), "Sign in first");
    // Clicking the disabled button opens nothing.
    window.click(open);
    EXPECT_EQ(host.window_count(), 1u);
    window.click(window.by_text("✕"));
    EXPECT_EQ(window.by_class("profile-section"), nullptr);
    EXPECT_TRUE(load_store().recent_accounts.empty());
}

}  // namespace
}  // namespace larkspur::screens::welcome::testing

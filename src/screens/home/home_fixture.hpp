// Test support for the Home screen: a shop account behind our gateway over HTTPS, the stub az
// signed in (with answers for the grant), a temporary per-user folder, and Home mounted in the
// headless host.
#pragma once

#include "platform/ui/headless/headless_host.hpp"
#include "screens/home/home.hpp"
#include "services/cosmos/scan.hpp"
#include "services/local_store/scan_cache.hpp"
#include "services/local_store/store.hpp"
#include "test_support/scoped_env.hpp"
#include "test_support/stub_az.hpp"
#include "test_support/temp_home.hpp"
#include "test_support/test_gateway.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace larkspur::screens::home::testing {

namespace account = test_support;
namespace fs = std::filesystem;
using platform::json::Json;
using platform::ui::headless::DomNode;
using platform::ui::headless::HeadlessHost;
using platform::ui::headless::HeadlessWindow;
using services::local_store::ContainerSchema;
using services::local_store::CosmosAccount;

// The flow ids of the shop: "3f2a9c1e-77b0-4c2d-a716-00000000000<n>".
inline std::string flow(int n) { return "3f2a9c1e-77b0-4c2d-a716-00000000000" + std::to_string(n); }

inline Json shop_document(std::string id, std::string correlation, std::string created, std::string status) {
    return {{"id", std::move(id)},
            {"pk", "p"},
            {"correlationId", std::move(correlation)},
            {"createdAt", std::move(created)},
            {"status", std::move(status)}};
}

// orders and payments carry the flows under correlationId; audit has no such field.
inline void write_shop(const fs::path& data) {
    Json orders = Json::array();
    Json payments = Json::array();
    for (int n = 1; n <= 6; ++n) {
        const std::string minute = "2024-01-17T10:0" + std::to_string(n) + ":";
        orders.push_back(shop_document("order-" + std::to_string(n), flow(n), minute + "00Z", n % 2 ? "new" : "paid"));
        payments.push_back(
            shop_document("pay-" + std::to_string(n), flow(n), minute + "30Z", n == 3 ? "declined" : "ok"));
        if (n == 3) payments.back()["note"] = "<b>card</b> refused";
    }
    account::write_container(data, "shop", "orders", orders, 2);
    account::write_container(data, "shop", "payments", payments, 1);
    account::write_container(data, "shop", "audit", Json::array({{{"id", "a1"}, {"pk", "p"}, {"what", "login"}}}));
}

class HomeScreen : public ::testing::Test {
 protected:
    void SetUp() override {
        account::write_file(m_answers / "ad-signed-in-user-show.stdout", std::string(account::kReaderPrincipal) + "\n");
        account::write_file(m_answers / "cosmosdb-sql-role-assignment-create.stdout", "{}");
        write_shop(m_data);
    }

    void TearDown() override {
        m_host.run_until_idle();  // no job may still read the folders
    }

    // The gateway; with `refuse_reader` its role table lists only someone else, so every data
    // request is refused with 403 until the grant adds the reader.
    void start_gateway(bool refuse_reader = false, account::gateway::Faults faults = {}) {
        if (refuse_reader) account::write_file(m_roles, "someone-else\n");
        m_gateway = account::start_test_gateway(m_data, faults, refuse_reader ? m_roles : fs::path());
        m_endpoint = m_gateway->endpoint();
    }

    CosmosAccount shop() const {
        return {.name = "shop-account",
                .resourceGroup = "rg-shop",
                .documentEndpoint = m_endpoint,
                .subscription_id = "sub-1"};
    }

    HeadlessWindow& open() {
        return m_host.open(Home({.account = shop(), .light_theme = m_light, .on_back = [this] { ++m_backs; }}));
    }

    // The account's scan as the gateway serves it now.
    std::vector<ContainerSchema> scanned() const {
        auto schemas = services::cosmos::scan_account(m_endpoint);
        EXPECT_TRUE(schemas) << schemas.error();
        return schemas ? *schemas : std::vector<ContainerSchema>{};
    }

    // A cache file for the account holding `schemas`, scanned at `scanned_at`.
    void write_cache(const std::vector<ContainerSchema>& schemas, std::int64_t scanned_at) const {
        account::write_file(services::local_store::scan_cache_path(m_endpoint),
                            "{\"scanned_at\":" + std::to_string(scanned_at) +
                                ",\"schemas\":" + services::local_store::write_schemas(schemas) + "}");
    }

    static std::string text_of(const DomNode* node) { return node ? node->text_content() : "(absent)"; }

    // The texts of every element with this class, in page order.
    static std::vector<std::string> texts_of(const HeadlessWindow& window, std::string_view cls) {
        std::vector<std::string> texts;
        for (const DomNode* node : window.all_by_class(cls)) texts.push_back(node->text_content());
        return texts;
    }

    // The follow panel's input and button.
    static const DomNode* follow_input(const HeadlessWindow& window) {
        const DomNode* panel = window.by_class("follow-panel");
        return panel ? panel->by_tag("input") : nullptr;
    }
    static const DomNode* follow_button(const HeadlessWindow& window) { return window.by_class("btn-primary"); }

    // Types the value into the follow input and clicks the follow button.
    static void follow(HeadlessWindow& window, const std::string& value) {
        window.input(follow_input(window), value);
        window.click(follow_button(window));
    }

    // The trace heading, "{key} = {value}".
    static std::string heading(const HeadlessWindow& window) {
        const DomNode* panel = window.by_class("trace-panel");
        return panel ? text_of(panel->by_tag("h3")) : "(no trace)";
    }

    // The setup selects in screen order: key, order by, rows, step label.
    static std::vector<const DomNode*> setup_selects(HeadlessWindow& window) {
        if (window.by_class("key-panel") == nullptr) window.click(window.by_text("⚙"));
        return window.by_class("key-panel")->all_by_tag("select");
    }

    // The value of the option a select marks.
    static std::string selected_value(const DomNode* select) {
        for (const DomNode* option : select->all_by_tag("option")) {
            if (option->selected()) return option->value();
        }
        return "(none)";
    }

    static std::string key_id(const std::string& container, const std::string& field) {
        return container + "\u0001" + field;
    }

    account::TempHome m_home{"home-screen"};
    account::StubAz m_az{account::StubAz::Start::SignedIn};
    fs::path m_answers = m_az.answers();
    fs::path m_roles = m_az.root() / "roles.txt";
    account::ScopedEnv m_roles_env{"AZ_STUB_ROLE_TABLE", m_roles.string()};
    account::TempFolder m_data_folder{"home-data"};
    fs::path m_data = m_data_folder.path();
    std::unique_ptr<account::gateway::Gateway> m_gateway;
    std::string m_endpoint;  // kept when the gateway is stopped
    HeadlessHost m_host;
    platform::ui::Signal<bool> m_light{false};
    int m_backs = 0;
};

}  // namespace larkspur::screens::home::testing

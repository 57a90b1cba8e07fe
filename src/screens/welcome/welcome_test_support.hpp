// Test support for the Welcome screen: the stub az as the only az on PATH, a temporary home for
// history.json, a headless host, and helpers that set up the usual answers and read the stub's
// log.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "main/window_root.hpp"
#include "platform/ui/headless/headless_host.hpp"
#include "screens/welcome/welcome.hpp"
#include "services/local_store/records.hpp"
#include "test_support/stub_az_test_fixture.hpp"

namespace larkspur::screens::welcome::testing {

namespace headless = platform::ui::headless;
using services::local_store::CosmosAccount;
using test_support::ScopedEnv;

// An account as discovery lists it, before its subscription id is filled in.
inline CosmosAccount account(std::string name, std::string resource_group, std::string endpoint) {
    return {.name = std::move(name),
            .resourceGroup = std::move(resource_group),
            .documentEndpoint = std::move(endpoint),
            .subscription_id = ""};
}

// Welcome as its window root places it: below the provider of account windows.
inline platform::ui::Node render_welcome_in_window(platform::ui::Scope& cx, const platform::ui::NoProps&) {
    cx.use_context_provider([] { return AccountWindowOpener{.open = &larkspur::open_account_window}; });
    return Welcome();
}
inline constexpr platform::ui::Component<platform::ui::NoProps> WelcomeInWindow{
    "larkspur::screens::welcome::testing::WelcomeInWindow", &render_welcome_in_window};

// The helpers are public so that the arrange steps of case tables can call them.
class WelcomeTest : public test_support::StubAzTest {
 public:
    using StubAzTest::answer;
    using StubAzTest::path_without_az;

    WelcomeTest() { answer("login", ""); }
    ~WelcomeTest() override {
        // Let every `az login` the test started run to its end before its folder goes.
        wait_for_logged({"login"}, m_logins_expected);
        wait_for_children_to_end();
    }

    headless::HeadlessWindow& open_welcome() { return host.open(WelcomeInWindow()); }

    void signed_in_as(const std::string& name) {
        answer("account-show", R"({"name": ")" + name + R"(", "id": "tenant-1"})");
        answer("account-get-access-token", "");
    }
    void token_fails(const std::string& standard_error) {
        answer("account-show", R"({"name": "Contoso Dev", "id": "tenant-1"})");
        answer("account-get-access-token", "", standard_error, 1);
    }
    void not_signed_in() { answer("account-show", "", "ERROR: Please run 'az login' to setup account.\n", 1); }

    // Subscriptions as {id, name} pairs; each subscription's accounts are set with accounts_in.
    void subscriptions(const std::vector<std::pair<std::string, std::string>>& list) {
        std::string json = "[";
        for (const auto& [id, name] : list) {
            json += std::string(json.size() > 1 ? "," : "") + R"({"id": ")" + id + R"(", "name": ")" + name + R"("})";
        }
        answer("account-list", json + "]");
    }
    void accounts_in(const std::string& subscription_id, const std::vector<CosmosAccount>& accounts) {
        std::string json = "[";
        for (const CosmosAccount& account : accounts) {
            json += std::string(json.size() > 1 ? "," : "") + R"({"name": ")" + account.name +
                    R"(", "resourceGroup": ")" + account.resourceGroup + R"(", "documentEndpoint": ")" +
                    account.documentEndpoint + R"("})";
        }
        answer("cosmosdb-list-" + subscription_id, json + "]");
    }

    // How many logged calls began with these words.
    std::size_t logged(const std::vector<std::string>& words) const {
        std::size_t count = 0;
        for (const auto& arguments : invocations()) {
            if (arguments.size() >= words.size() && std::equal(words.begin(), words.end(), arguments.begin())) ++count;
        }
        return count;
    }

    // `az login` is started and never awaited: its log line appears in its own time.
    void wait_for_logged(const std::vector<std::string>& words, std::size_t count) const {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (logged(words) < count && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void expect_login_started() {
        ++m_logins_expected;
        wait_for_logged({"login"}, m_logins_expected);
        EXPECT_EQ(logged({"login"}), m_logins_expected);
    }

    // Children that have ended are zombies until the process runner reaps them.
    static void wait_for_children_to_end() {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (running_children() > 0 && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    static std::size_t running_children() {
        std::size_t running = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
            std::istringstream fields(line.substr(line.rfind(')') + 2));
            char state = 0;
            long parent = 0;
            fields >> state >> parent;
            if (parent == ::getpid() && state != 'Z') ++running;
        }
        return running;
    }

    // Whether the page ever held this text (as a text node), in any batch so far.
    static bool ever_shown(const headless::HeadlessWindow& window, const std::string& text) {
        for (const auto& batch : window.batches()) {
            for (const auto& edit : batch) {
                if (const auto* created = std::get_if<platform::ui::CreateText>(&edit);
                    created && created->text == text) {
                    return true;
                }
                if (const auto* changed = std::get_if<platform::ui::SetText>(&edit); changed && changed->text == text) {
                    return true;
                }
            }
        }
        return false;
    }

    static std::vector<std::string> texts_of(const std::vector<const headless::DomNode*>& nodes) {
        std::vector<std::string> texts;
        for (const headless::DomNode* node : nodes) texts.push_back(node->text_content());
        return texts;
    }

 protected:
    ScopedEnv m_no_update_check{"DISABLE_UPDATE_CHECK", ""};
    std::size_t m_logins_expected = 0;
    headless::HeadlessHost host;  // last: its windows and jobs go before the environment
};

}  // namespace larkspur::screens::welcome::testing

// Everything one end-to-end test runs the program in: a temporary home, a virtual display, a
// private session bus, the gateway serving the demo account, the stand-in Azure CLI answering
// as the signed-in demo user, and WebKitWebDriver, which starts the program as its browser.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/child_process.hpp"
#include "tools/cosmos_gateway/demo_world.hpp"
#include "tests/e2e/webdriver.hpp"

namespace larkspur::tests::e2e {

enum class ReaderRole {
    Granted,  // the signed-in principal may read the account from the start
    Missing,  // the gateway refuses it (403) until it is granted through the stand-in az
};

struct HarnessOptions {
    ReaderRole role = ReaderRole::Granted;
    std::filesystem::path data{};  // the account the gateway serves (its data folder); empty: the demo account
};

inline const std::string kAccountName = "demo";
inline const std::string kResourceGroup = "nordhem-shop";
inline const std::string kSignedInName = "Nordhem Demo";
inline const std::string kPrincipal(tools::cosmos_gateway::kDemoPrincipal);

class Harness {
 public:
    // Starts the display, the bus, the gateway and the WebDriver server; the program is not
    // running yet (launch()).
    [[nodiscard]] static std::expected<std::unique_ptr<Harness>, std::string> start(HarnessOptions options = {});
    // Stops everything that was started, the program first.
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Starts the program through a new WebDriver session.
    [[nodiscard]] std::expected<void, std::string> launch();
    // Ends the session (the program's windows close) and waits for the program to end.
    [[nodiscard]] std::expected<void, std::string> quit();
    // Stops every helper; says what did not stop cleanly. Called by the destructor too.
    std::expected<void, std::string> shut_down();

    [[nodiscard]] WebDriver& driver() { return *m_driver; }

    // The gateway: stopped, and started again on the same port (the account's endpoint).
    [[nodiscard]] std::expected<void, std::string> stop_gateway();
    [[nodiscard]] std::expected<void, std::string> restart_gateway();
    [[nodiscard]] const std::string& endpoint() const { return m_endpoint; }

    // Replaces one answer of the stand-in az (the command's words joined by "-").
    void answer(const std::string& command, const std::string& standard_output, const std::string& standard_error = "",
                int exit_code = 0);
    // The stand-in az answers as a user who is not signed in, or again as the demo user.
    void sign_out();
    void sign_in();
    // Every az call so far, one line of tab-separated arguments each.
    [[nodiscard]] std::vector<std::string> az_calls() const;
    // The principals the gateway lets read the account.
    [[nodiscard]] std::string role_table() const;

    // What the display's clipboard holds.
    [[nodiscard]] std::expected<std::string, std::string> clipboard_text() const;
    // Writes a picture of the whole display to `file` (PNG).
    [[nodiscard]] std::expected<void, std::string> screenshot(const std::filesystem::path& file) const;
    // The titles of the top-level windows on the display.
    [[nodiscard]] std::expected<std::vector<std::string>, std::string> window_titles() const;

    [[nodiscard]] const std::filesystem::path& home() const { return m_home; }
    // The last part of the program's and the driver's output, for failure messages.
    [[nodiscard]] std::string log_tail(std::size_t bytes = 6000) const;

 private:
    explicit Harness(std::filesystem::path root) : m_root(std::move(root)), m_home(m_root / "home") {}
    std::expected<void, std::string> start_display();
    std::expected<void, std::string> start_bus();
    std::expected<void, std::string> start_gateway(int port);
    std::expected<void, std::string> start_driver();
    [[nodiscard]] std::string world_value(const std::string& name) const;
    EnvironmentChanges program_environment() const;

    HarnessOptions m_options;
    std::filesystem::path m_root;
    std::filesystem::path m_home;
    std::string m_display;
    std::string m_bus_address;
    std::filesystem::path m_world;  // the demo world the gateway made (see tools/cosmos_gateway/demo_world.hpp)
    std::vector<std::pair<std::string, std::string>> m_world_values;  // its world.env
    int m_gateway_port = 0;
    std::string m_endpoint;
    ChildProcess m_xvfb;
    ChildProcess m_bus;
    ChildProcess m_gateway;
    ChildProcess m_webdriver;
    std::unique_ptr<WebDriver> m_driver;
    bool m_shut_down = false;
};

}  // namespace larkspur::tests::e2e

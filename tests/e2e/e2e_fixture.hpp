// The fixture of the end-to-end tests: a harness started for each test and stopped after it,
// with the program's output shown when the test failed and a check that nothing is left.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "test_support/payload_account.hpp"
#include "test_support/temp_folder.hpp"
#include "tests/e2e/harness.hpp"
#include "tests/e2e/page.hpp"

namespace larkspur::tests::e2e {

class EndToEndTest : public ::testing::Test {
 protected:
    virtual HarnessOptions options() const { return {}; }

    void SetUp() override {
        auto started = Harness::start(options());
        ASSERT_TRUE(started) << started.error();
        m_harness = std::move(*started);
        m_page = std::make_unique<Page>(m_harness->driver());
    }

    void TearDown() override {
        if (!m_harness) return;
        if (HasFailure()) report_failure();
        m_page.reset();
        auto stopped = m_harness->shut_down();
        EXPECT_TRUE(stopped) << stopped.error();
        // Built with UndefinedBehaviorSanitizer, the program reports to its output, also as it
        // ends, when no step of the test is there to notice.
        const std::string output = m_harness->log_tail(std::string::npos);
        EXPECT_EQ(output.find("runtime error: "), std::string::npos) << output;
        m_harness.reset();
    }

    // Starts the program and waits for its first window's Welcome screen.
    void launch() {
        auto launched = m_harness->launch();
        ASSERT_TRUE(launched) << launched.error();
        ASSERT_TRUE(page().shows(".welcome-card h1", "larkspur")) << page().visible_text();
    }

    // From Welcome: chooses the demo account, connects, and switches to the account's window
    // once its Home shows the account.
    void open_demo_account() {
        ASSERT_NO_FATAL_FAILURE(launch());
        ASSERT_TRUE(page().shows(".az-status", "Connected: " + kSignedInName));
        const auto welcome_window = page().driver().current_window();
        ASSERT_TRUE(welcome_window) << welcome_window.error();
        m_welcome_window = *welcome_window;
        ASSERT_TRUE(page().click(".az-field option", kAccountName + "  (" + kResourceGroup + ")", Match::Exact));
        ASSERT_TRUE(page().click(".az-form-actions button", "Connect →"));
        const auto account_window = page().switch_to_new_window({m_welcome_window});
        ASSERT_TRUE(account_window) << account_window.error();
        ASSERT_TRUE(page().shows(".topbar .account-tag", kAccountName + "  (" + kResourceGroup + ")", Match::Exact));
    }

    Harness& harness() { return *m_harness; }
    Page& page() { return *m_page; }

    std::string m_welcome_window;

 private:
    // The program's output and a picture of the screen as the test left it.
    void report_failure() {
        std::cerr << "--- the program and the driver said:\n" << m_harness->log_tail() << "\n";
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto picture = std::filesystem::path(LARKSPUR_BINARY_DIR) / "tests" / "e2e" / "failures" /
                             (std::string(test->test_suite_name()) + "." + test->name() + ".png");
        if (auto taken = m_harness->screenshot(picture)) {
            std::cerr << "--- the screen: " << picture.string() << "\n";
        } else {
            std::cerr << "--- no picture of the screen: " << taken.error() << "\n";
        }
    }

    std::unique_ptr<Harness> m_harness;
    std::unique_ptr<Page> m_page;
};

// The demo account's gateway serving, in place of the demo account, a payload account of
// `shape` written into a folder of its own before the harness starts.
class PayloadAccountTest : public EndToEndTest {
 protected:
    explicit PayloadAccountTest(test_support::PayloadAccountShape shape) : m_shape(shape) {}

    HarnessOptions options() const override { return {.data = m_data.path()}; }

    void SetUp() override {
        test_support::write_payload_account(m_data.path(), m_shape);
        EndToEndTest::SetUp();
    }

 private:
    test_support::PayloadAccountShape m_shape;
    test_support::TempFolder m_data{"e2e-payload"};
};

}  // namespace larkspur::tests::e2e

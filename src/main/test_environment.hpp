// For the tests of this folder: a temporary home for every test, no desktop theme preference
// unless a test brings a stand-in portal, and a local stand-in for the release feed.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "main/update_task.hpp"

namespace larkspur {

class RootTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "larkspur-root-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        ::setenv("HOME", m_root.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        // Dark unless a test starts a portal: no bus to ask, GSettings at its defaults.
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (m_root / "no-bus").string()).c_str(), 1);
        ::unsetenv(std::string(kDisableUpdateCheckVariable).c_str());
        offer(std::nullopt);
    }

    void TearDown() override {
        set_update_fetch([] { return std::optional<update_check::UpdateInfo>(); });
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    // What the release feed stand-in answers from now on; it counts the fetches.
    void offer(std::optional<update_check::UpdateInfo> info) {
        set_update_fetch([calls = m_fetches, info] {
            ++*calls;
            return info;
        });
    }
    void offer_failing_fetch() {
        set_update_fetch([calls = m_fetches]() -> std::optional<update_check::UpdateInfo> {
            ++*calls;
            throw std::runtime_error("no connection");
        });
    }
    int fetches() const { return m_fetches->load(); }

    std::filesystem::path m_root;
    std::shared_ptr<std::atomic<int>> m_fetches = std::make_shared<std::atomic<int>>(0);
};

}  // namespace larkspur

// For the tests of this folder: a temporary home for every test, no az to be found (Welcome
// shows the missing CLI), no desktop theme preference unless a test brings a stand-in portal,
// and a local stand-in for the release feed.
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
#include "test_support/scoped_env.hpp"
#include "test_support/stub_az.hpp"
#include "test_support/temp_home.hpp"

namespace larkspur {

class RootTest : public ::testing::Test {
 protected:
    void SetUp() override { offer(std::nullopt); }

    void TearDown() override {
        set_update_fetch([] { return std::optional<update_check::UpdateInfo>(); });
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

    test_support::TempHome m_home{"root"};
    test_support::StubAz m_az;
    test_support::ScopedEnv m_no_az{"PATH", m_az.path_without_az()};
    // Dark unless a test starts a portal: no bus to ask, GSettings at its defaults.
    test_support::ScopedEnv m_settings{"GSETTINGS_BACKEND", "memory"};
    test_support::ScopedEnv m_no_bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (m_home.root() / "no-bus").string()};
    test_support::ScopedEnv m_update_check{std::string(kDisableUpdateCheckVariable), std::nullopt};
    std::shared_ptr<std::atomic<int>> m_fetches = std::make_shared<std::atomic<int>>(0);
};

}  // namespace larkspur

// A temporary per-user folder, so that no test touches the real home: HOME is its root,
// XDG_CONFIG_HOME <root>/config and XDG_DATA_HOME <root>/data, all put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "test_support/scoped_env.hpp"
#include "test_support/temp_folder.hpp"

namespace larkspur::test_support {

class TempHome {
 public:
    explicit TempHome(std::string_view what = "home");

    [[nodiscard]] const fs::path& root() const { return m_folder.path(); }
    [[nodiscard]] fs::path config() const { return root() / "config"; }
    [[nodiscard]] fs::path data() const { return root() / "data"; }
    // Where the program keeps history.json and its scan caches.
    [[nodiscard]] fs::path app_folder() const { return config() / "larkspur"; }

 private:
    TempFolder m_folder;
    ScopedEnv m_home;
    ScopedEnv m_config;
    ScopedEnv m_data;
};

// A test with a temporary home of its own.
class TempHomeTest : public ::testing::Test {
 protected:
    [[nodiscard]] fs::path app_folder() const { return m_home.app_folder(); }

    TempHome m_home;
};

}  // namespace larkspur::test_support

// Tests of the per-user folders under chosen environments.
#include "platform/folders/folders.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace larkspur::platform::folders {
namespace {

void set_or_unset(const char* name, const char* value) {
    if (value == nullptr) {
        ::unsetenv(name);
    } else {
        ::setenv(name, value, 1);
    }
}

TEST(Folders, FollowTheEnvironmentAtEveryCall) {
    const struct {
        const char* home;
        const char* config;
        const char* data;
        const char* roaming;
        const char* local;
    } cases[] = {
        {"/home/u", "/cfg", "/data", "/cfg", "/data"},
        {"/home/u", nullptr, nullptr, "/home/u/.config", "/home/u/.local/share"},
        {"/home/u", "", "", "/home/u/.config", "/home/u/.local/share"},
        {"/home/u", "relative/cfg", "relative/data", "/home/u/.config", "/home/u/.local/share"},
        {nullptr, "/cfg", nullptr, "/cfg", "."},
        {nullptr, nullptr, nullptr, ".", "."},
        {"", nullptr, "/data", ".", "/data"},
    };
    for (const auto& c : cases) {
        set_or_unset("HOME", c.home);
        set_or_unset("XDG_CONFIG_HOME", c.config);
        set_or_unset("XDG_DATA_HOME", c.data);
        EXPECT_EQ(roaming_app_data(), c.roaming) << c.roaming;
        EXPECT_EQ(local_app_data(), c.local) << c.local;
        const auto profile = user_profile();
        if (c.home == nullptr || *c.home == '\0') {
            EXPECT_EQ(profile, std::nullopt);
        } else {
            EXPECT_EQ(profile, std::filesystem::path(c.home));
        }
    }
}

}  // namespace
}  // namespace larkspur::platform::folders

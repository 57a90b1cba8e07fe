// Tests of the start-up steps: search path, logging default, titles, window configuration.
#include "main/start_up.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "test_support/scoped_env.hpp"

namespace larkspur {
namespace {

// The tool folders joined in their fixed order; this is the tail of most expected values below.
constexpr const char* kFixed = "/opt/homebrew/bin:/opt/homebrew/sbin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";

// A null value stands for an absent variable, so one case table covers both unset and empty.
void set_or_unset(const char* name, const char* value) {
    if (value == nullptr) {
        ::unsetenv(name);
    } else {
        ::setenv(name, value, 1);
    }
}

TEST(SearchPath, UserEntriesFirstThenTheToolFoldersEachOnce) {
    // Put back afterwards: no later test may look for az in the tool folders.
    const test_support::ScopedEnv kept_path("PATH", std::nullopt);
    // HOME is put back too, since every case rewrites it.
    const test_support::ScopedEnv kept_home("HOME", std::nullopt);
    const std::string fixed = kFixed;
    // Each case gives PATH and HOME before the call and the exact PATH after it. For example, " /a
    // :/b::/a" trims to /a, /b, an empty entry and a second /a, leaving "/a:/b" ahead of the tool
    // folders. An entry that is already ~/.local/bin keeps its early place, before the fixed
    // folders.
    const struct {
        const char* path;
        const char* home;
        std::string expected;
    } cases[] = {
        {" /a :/b::/a", "/home/u", "/a:/b:" + fixed + ":/home/u/.local/bin"},
        {"/A:/a", "/home/u", "/A:/a:" + fixed + ":/home/u/.local/bin"},
        {"/x:/usr/bin", "/home/u",
         "/x:/usr/bin:/opt/homebrew/bin:/opt/homebrew/sbin:/usr/local/bin:/bin:/usr/sbin:/sbin:/home/u/.local/bin"},
        {nullptr, "/home/u", fixed + ":/home/u/.local/bin"},
        {"", "/home/u", fixed + ":/home/u/.local/bin"},
        {"/a:\xff/b", "/home/u", fixed + ":/home/u/.local/bin"},  // not valid text: as if empty
        {"\u00a0/c\u2003:/home/u/.local/bin", "/home/u", "/c:/home/u/.local/bin:" + fixed},
        {"/a", nullptr, "/a:" + fixed},
        {"/a", "", "/a:" + fixed},
        {"/a", "/home/\xe9t\xe9", "/a:" + fixed + ":/home/\uFFFDt\uFFFD/.local/bin"},
    };
    // The cases share one process environment, so each case sets both variables before the call,
    // and no result carries over.
    for (const auto& c : cases) {
        set_or_unset("PATH", c.path);
        set_or_unset("HOME", c.home);
        extend_search_path();
        const char* path = std::getenv("PATH");
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path, c.expected) << "PATH " << (c.path != nullptr ? c.path : "(absent)");
    }
}

// An empty value counts as set and is kept. Only an absent value, or one that is not valid UTF-8,
// is replaced by the default.
TEST(LogFilter, DefaultOnlyWhenAbsentOrNotText) {
    const std::string variable(kLogFilterVariable);
    EXPECT_EQ(variable, "LARKSPUR_LOG");
    const struct {
        const char* value;
        std::string expected;
    } cases[] = {
        {nullptr, std::string(kLogFilterDefault)},
        {"", ""},
        {"debug,http=trace", "debug,http=trace"},
        {"warn\xff", std::string(kLogFilterDefault)},
    };
    // Each case sets or clears the variable first, so the default written by one case does not
    // reach the next.
    for (const auto& c : cases) {
        set_or_unset(variable.c_str(), c.value);
        set_log_filter_default();
        EXPECT_EQ(std::getenv(variable.c_str()), c.expected);
    }
    EXPECT_EQ(kLogFilterDefault, "info,http=warn,curl=warn");
}

// The version is written out here, so these expectations must follow kVersion.
TEST(Windows, TitlesAndConfiguration) {
    EXPECT_EQ(first_window_title(), "larkspur 0.1.14");
    EXPECT_EQ(account_window_title("prod-eu"), "larkspur 0.1.14 — prod-eu");
    EXPECT_EQ(account_window_title(""), "larkspur 0.1.14 — ");

    ::setenv("XDG_DATA_HOME", "/data", 1);
    // With XDG_DATA_HOME set, the data folder is that folder plus "larkspur".
    EXPECT_EQ(
        make_desktop_config("t"),
        (platform::ui::WindowConfig{.title = "t", .width = 1100, .height = 760, .data_folder = "/data/larkspur"}));
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // With neither XDG_DATA_HOME nor HOME set, the local data folder comes out as ".", giving
    // "./larkspur".
    EXPECT_EQ(make_desktop_config("t").data_folder, "./larkspur");
}

}  // namespace
}  // namespace larkspur

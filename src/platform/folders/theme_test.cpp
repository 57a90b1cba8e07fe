// Tests of the light-theme preference against a real private session bus with a stand-in
// portal, and GSettings through its key-file backend.
#include "platform/folders/theme.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/folders/fake_portal.hpp"

namespace larkspur::platform::folders {
namespace {

// GLib settles its backend and user folders once per process, so every test of this file
// sees the same GSettings: a key file that prefers light. A dark answer then can only come
// from the portal.
class Theme : public ::testing::Test {
 protected:
    static void SetUpTestSuite() {
        std::string pattern = (std::filesystem::temp_directory_path() / "larkspur-theme-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        s_root = pattern;
        const auto keyfile = s_root / "config" / "glib-2.0" / "settings" / "keyfile";
        std::filesystem::create_directories(keyfile.parent_path());
        std::ofstream(keyfile) << "[org/gnome/desktop/interface]\ncolor-scheme='prefer-light'\n";
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(s_root, ignored);
    }
    void SetUp() override {
        ::setenv("HOME", s_root.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (s_root / "config").c_str(), 1);
        ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
        m_bus_folder = s_root / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(m_bus_folder);
    }

    static inline std::filesystem::path s_root;
    std::filesystem::path m_bus_folder;
};

TEST_F(Theme, ThePortalsAnswerDecides) {
    FakePortal portal(m_bus_folder, FakePortal::Mode::Answer);
    const struct {
        std::uint32_t scheme;
        bool light;
    } cases[] = {{2, true}, {1, false}, {0, false}, {7, false}};
    for (const auto& c : cases) {
        portal.answer(c.scheme);
        EXPECT_EQ(detect_light_theme(), c.light) << "color-scheme " << c.scheme;
    }
}

TEST_F(Theme, WithoutAnAnswerFromThePortalGSettingsDecides) {
    {
        FakePortal refusing(m_bus_folder / "refusing", FakePortal::Mode::Refuse);
        EXPECT_TRUE(detect_light_theme());
    }
    {
        FakePortal absent(m_bus_folder / "absent", FakePortal::Mode::Absent);
        EXPECT_TRUE(detect_light_theme());
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (m_bus_folder / "none").string()).c_str(), 1);
    EXPECT_TRUE(detect_light_theme());
}

// A daemon that ends before it listens is reported with what it said, once it has ended.
TEST_F(Theme, ABusWhoseDaemonEndsIsReportedWithWhatTheDaemonSaid) {
    const auto bin = s_root / "failing-bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "dbus-daemon") << "#!/bin/sh\n"
                                          "echo 'Failed to start message bus: Socket name too long' >&2\n"
                                          "exit 1\n";
    std::filesystem::permissions(bin / "dbus-daemon", std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", bin.c_str(), 1);
    std::string failure;
    try {
        FakePortal portal(m_bus_folder, FakePortal::Mode::Answer);
    } catch (const std::runtime_error& error) {
        failure = error.what();
    }
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(failure,
              "dbus-daemon ended before it listened (exit code 1): "
              "Failed to start message bus: Socket name too long\n");
}

}  // namespace
}  // namespace larkspur::platform::folders

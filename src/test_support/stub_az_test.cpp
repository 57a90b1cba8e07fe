// The test support itself: the stub az is the only az a test can start, every PATH it hands
// out holds only folders the test owns, and folders and variables are put back afterwards.
#include "test_support/stub_az.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "test_support/temp_home.hpp"

namespace larkspur::test_support {
namespace {

using Folders = std::vector<std::string>;

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Runs a shell command line with the test's environment; gives its exit status.
int run(const std::string& command_line) {
    const int status = std::system(command_line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ForeignFolders, OnlyTemporaryFoldersOfTheTestsAndTheFixturesAreOwned) {
    const std::string temporary = fs::temp_directory_path().string();
    const std::string fixtures = std::string(LARKSPUR_SOURCE_DIR) + "/tests/fixtures/az";
    const struct {
        std::string path;
        Folders foreign;
    } cases[] = {
        {temporary + "/larkspur-az-1/tools:" + fixtures, {}},
        {"/usr/bin:/bin", {"/usr/bin", "/bin"}},
        {fixtures + ":/usr/local/bin:/opt/homebrew/bin", {"/usr/local/bin", "/opt/homebrew/bin"}},
        {temporary + ":" + temporary + "/other/bin", {temporary, temporary + "/other/bin"}},
        {temporary + "/larkspur-az-1/../../usr/bin", {temporary + "/larkspur-az-1/../../usr/bin"}},
        {"bin::" + fixtures, {"bin", ""}},  // relative and empty entries name the current folder
    };
    for (const auto& c : cases) EXPECT_EQ(foreign_folders(c.path), c.foreign) << c.path;
}

TEST(StubAz, EveryPathItHandsOutHoldsOnlyTestFoldersAndNoOtherAz) {
    const StubAz az;
    const std::string own = variable("PATH").value_or("");
    const std::string without = az.path_without_az();
    const std::string vanishing = az.path_with_az_vanishing_after("account show");
    for (const std::string& path : {own, without, vanishing}) {
        EXPECT_EQ(foreign_folders(path), Folders{}) << path;
        EXPECT_EQ(find_on_path(path, "azd"), fs::path()) << path;
        EXPECT_NE(find_on_path(path, "sh"), fs::path()) << path;
    }
    EXPECT_EQ(find_on_path(own, "az"), stub_az_folder() / "az");
    EXPECT_EQ(find_on_path(without, "az"), fs::path());
    EXPECT_EQ(find_on_path(vanishing, "az"), az.root() / "vanishing-bin" / "az");
}

TEST(StubAz, AnswersThroughItsPathAndLogsEachRun) {
    const StubAz az;
    az.answer("account-show", R"({"name": "dev"})", "WARNING: old\n", 3);
    const fs::path out = az.root() / "out";
    EXPECT_EQ(run("az account show --output json >'" + out.string() + "' 2>/dev/null"), 3);
    EXPECT_EQ(read_file(out), R"({"name": "dev"})");
    EXPECT_EQ(run("az group list >/dev/null 2>&1"), 2) << "no answer set";
    EXPECT_EQ(az.invocations(),
              (std::vector<std::vector<std::string>>{{"account", "show", "--output", "json"}, {"group", "list"}}));
    const ScopedEnv path("PATH", az.path_without_az());
    EXPECT_EQ(run("az account show >/dev/null 2>&1"), 127);
}

TEST(StubAz, SignedInStartsFromACopyOfTheSignedInAnswers) {
    const StubAz az(StubAz::Start::SignedIn);
    EXPECT_EQ(read_file(az.answers() / "account-get-access-token.stdout"),
              read_file(signed_in_answers() / "account-get-access-token.stdout"));
    az.answer("account-get-access-token", "", "ERROR: signed out\n", 1);
    EXPECT_NE(read_file(signed_in_answers() / "account-get-access-token.exit"), "1\n") << "the fixture is unchanged";
}

TEST(StubAz, PutsTheEnvironmentBackAndLeavesNoFolder) {
    const ScopedEnv answers("AZ_STUB_DIR", std::nullopt);
    const ScopedEnv log("AZ_STUB_LOG", "/somewhere/az.log");
    const auto path_before = variable("PATH");
    fs::path root;
    {
        const StubAz az;
        root = az.root();
        EXPECT_EQ(variable("AZ_STUB_DIR"), az.answers().string());
        EXPECT_EQ(variable("AZ_STUB_LOG"), az.log().string());
        az.answer("login", "");
        ::setenv("PATH", "/changed/by/the/test", 1);
    }
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(variable("AZ_STUB_DIR"), std::nullopt);
    EXPECT_EQ(variable("AZ_STUB_LOG"), "/somewhere/az.log");
    EXPECT_EQ(variable("PATH"), path_before);
}

TEST(TempHome, NamesItsFoldersWhileItLivesAndPutsTheOldOnesBack) {
    const ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    const auto home_before = variable("HOME");
    fs::path root;
    {
        const TempHome home("support");
        root = home.root();
        EXPECT_TRUE(root.filename().string().starts_with("larkspur-support-")) << root;
        EXPECT_EQ(root.parent_path(), fs::temp_directory_path());
        EXPECT_EQ(variable("HOME"), root.string());
        EXPECT_EQ(variable("XDG_CONFIG_HOME"), (root / "config").string());
        EXPECT_EQ(variable("XDG_DATA_HOME"), (root / "data").string());
        EXPECT_EQ(home.app_folder(), root / "config" / "larkspur");
        // What a test leaves inside goes with the folder, even where it took its own rights away.
        write_file(home.app_folder() / "locked" / "history.json", "{}");
        fs::permissions(home.app_folder() / "locked", fs::perms::none);
    }
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(variable("HOME"), home_before);
    EXPECT_EQ(variable("XDG_CONFIG_HOME"), std::nullopt);
}

}  // namespace
}  // namespace larkspur::test_support

// The stub az of the tests, run as a real child process found first on PATH: answers from
// fixture files named after the command words, and a log line per call.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "test_support/gateway_client.hpp"
#include "test_support/stub_az.hpp"

namespace larkspur::tools::cosmos_gateway {
namespace {

using test_support::read_file;
using test_support::write_file;

struct Outcome {
    std::string out;
    std::string err;
    int exit_code = -1;
};

class AzStubTest : public ::testing::Test {
 protected:
    // Runs "az <arguments>" through env, so that az is looked up on the child's own PATH.
    Outcome run_az(const std::vector<std::string>& arguments, const std::filesystem::path& answers,
                   bool with_log = true) {
        std::vector<std::string> environment = {
            "PATH=" + test_support::stub_az_folder().string() + ":" + m_az.tools().string(),
            "HOME=" + m_dir.path().string(),
            "AZ_STUB_DIR=" + answers.string(),
        };
        if (with_log) environment.push_back("AZ_STUB_LOG=" + m_log.string());
        std::vector<std::string> command = {"/usr/bin/env", "az"};
        command.insert(command.end(), arguments.begin(), arguments.end());

        auto pointers = [](std::vector<std::string>& texts) {
            std::vector<char*> result;
            for (auto& text : texts) result.push_back(text.data());
            result.push_back(nullptr);
            return result;
        };
        auto argv = pointers(command);
        auto envp = pointers(environment);
        const auto out_file = m_dir.path() / "out";
        const auto err_file = m_dir.path() / "err";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return {};
        int status = 0;
        ::waitpid(pid, &status, 0);
        return Outcome{.out = read_file(out_file),
                       .err = read_file(err_file),
                       .exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }

    test_support::TempFolder m_dir{"gateway"};
    test_support::StubAz m_az;  // only for its folder of system tools
    std::filesystem::path m_log = m_dir.path() / "az.log";
};

TEST_F(AzStubTest, AnswersTheTokenCommandFromTheSignedInSet) {
    auto outcome =
        run_az({"account", "get-access-token", "--output", "json", "--scope", "https://cosmos.azure.com/.default"},
               test_support::signed_in_answers());
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.err, "");
    auto token = nlohmann::json::parse(outcome.out, nullptr, false);
    ASSERT_TRUE(token.is_object()) << outcome.out;
    EXPECT_EQ(token["accessToken"], std::string(test_support::kTestToken));
    EXPECT_EQ(token["expires_on"], 4070908800);
    EXPECT_EQ(token["tokenType"], "Bearer");
}

TEST_F(AzStubTest, AnswersFromTheFilesNamedAfterTheCommandWords) {
    const auto answers = m_dir.path() / "answers";
    write_file(answers / "account-show.stdout", "{\"name\": \"someone\"}\n");
    write_file(answers / "account-show.stderr", "WARNING: something\n");
    write_file(answers / "account-show.exit", "3\n");
    write_file(answers / "login.exit", "1");
    write_file(answers / "cosmosdb-list.stderr", "ERROR: AADSTS70043: expired\n");

    struct Case {
        std::vector<std::string> arguments;
        Outcome expected;
    };
    const Case cases[] = {
        {{"account", "show", "--output", "json"}, {"{\"name\": \"someone\"}\n", "WARNING: something\n", 3}},
        {{"account", "show", "-o", "json"}, {"{\"name\": \"someone\"}\n", "WARNING: something\n", 3}},
        {{"login"}, {"", "", 1}},
        {{"cosmosdb", "list", "--subscription", "s1"}, {"", "ERROR: AADSTS70043: expired\n", 0}},
        {{"cosmosdb", "sql", "role", "assignment", "create", "--account-name", "a"},
         {"", "ERROR: az stub has no answer for cosmosdb-sql-role-assignment-create\n", 2}},
        {{"--version"}, {"", "ERROR: az stub has no answer for az\n", 2}},
    };
    for (const auto& c : cases) {
        auto outcome = run_az(c.arguments, answers);
        EXPECT_EQ(outcome.out, c.expected.out) << c.arguments[0];
        EXPECT_EQ(outcome.err, c.expected.err) << c.arguments[0];
        EXPECT_EQ(outcome.exit_code, c.expected.exit_code) << c.arguments[0];
    }
}

TEST_F(AzStubTest, LogsEachCallAsItsArgumentsJoinedByTabs) {
    run_az({"account", "show", "--query", "user.name"}, m_dir.path());
    run_az({"account", "list", "--query", "[].{id: id, name: name}"}, m_dir.path());
    run_az({"login"}, m_dir.path(), /*with_log=*/false);
    EXPECT_EQ(read_file(m_log),
              "account\tshow\t--query\tuser.name\n"
              "account\tlist\t--query\t[].{id: id, name: name}\n");
}

}  // namespace
}  // namespace larkspur::tools::cosmos_gateway

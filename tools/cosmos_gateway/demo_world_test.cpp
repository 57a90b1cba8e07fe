// The demo world's files: what a first start makes, what a start again in the same folder keeps,
// and the environment file that names it all.
#include "tools/cosmos_gateway/demo_world.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "test_support/temp_folder.hpp"

namespace larkspur::tools::cosmos_gateway {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;

std::map<std::string, std::string> environment_of(const fs::path& file) {
    std::map<std::string, std::string> values;
    std::istringstream lines(read_file(file));
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

class DemoWorldTest : public ::testing::Test {
 protected:
    test_support::TempFolder m_folder{"demo-world"};
    DemoWorld m_world{.folder = m_folder / "world", .source = LARKSPUR_SOURCE_DIR, .reader_granted = true};
};

TEST_F(DemoWorldTest, AFirstStartMakesTheCertificatesTokenGrantsAnswersAndEnvironment) {
    auto options = prepare_demo_world(m_world);
    ASSERT_TRUE(options) << options.error();
    const std::string token = read_file(m_world.folder / "token");
    EXPECT_TRUE(token.starts_with("demo-")) << token;
    EXPECT_EQ(options->tokens, (std::map<std::string, std::string>{{token, std::string(kDemoPrincipal)}}));
    EXPECT_EQ(options->data_dir, fs::path(LARKSPUR_SOURCE_DIR) / "tests" / "fixtures" / "demo");
    EXPECT_TRUE(fs::exists(options->cert_file) && fs::exists(options->key_file));
    EXPECT_EQ(read_file(options->role_table), std::string(kDemoPrincipal) + "\n");
    EXPECT_FALSE(fs::exists(m_world.folder / "world.env")) << "not before the gateway listens";

    ASSERT_TRUE(finish_demo_world(m_world, "https://127.0.0.1:4321/"));
    const auto answers = m_world.folder / "az";
    EXPECT_EQ(read_file(answers / "cosmosdb-list.stdout"),
              R"([{"name": "demo", "resourceGroup": "nordhem-shop", "documentEndpoint": "https://127.0.0.1:4321/"}])"
              "\n");
    EXPECT_NE(read_file(answers / "account-get-access-token.stdout").find("\"accessToken\": \"" + token + "\""),
              std::string::npos);
    EXPECT_EQ(read_file(answers / "ad-signed-in-user-show.stdout"), std::string(kDemoPrincipal) + "\n");
    EXPECT_EQ(read_file(m_world.folder / "az-signed-in" / "cosmosdb-list.stdout"),
              read_file(answers / "cosmosdb-list.stdout"));
    const std::string source = LARKSPUR_SOURCE_DIR;
    EXPECT_EQ(environment_of(m_world.folder / "world.env"),
              (std::map<std::string, std::string>{
                  {"LARKSPUR_DEMO_ENDPOINT", "https://127.0.0.1:4321/"},
                  {"PATH_PREFIX", source + "/tests/fixtures/az"},
                  {"AZ_STUB_DIR", answers.string()},
                  {"AZ_STUB_ROLE_TABLE", (m_world.folder / "roles.txt").string()},
                  {"SSL_CERT_FILE", (m_world.folder / "certs" / "ca.pem").string()},
                  {"LARKSPUR_SESSION_BUS_CONFIG", source + "/tests/fixtures/session-bus.conf"},
              }));
}

TEST_F(DemoWorldTest, AStartAgainKeepsTrustTokenGrantsAndChangedAnswers) {
    ASSERT_TRUE(prepare_demo_world(m_world));
    ASSERT_TRUE(finish_demo_world(m_world, "https://127.0.0.1:4321/"));
    const std::string ca = read_file(m_world.folder / "certs" / "ca.pem");
    const std::string token = read_file(m_world.folder / "token");
    std::ofstream(m_world.folder / "roles.txt", std::ios::app) << "granted-meanwhile\n";
    std::ofstream(m_world.folder / "az" / "account-show.exit") << "1\n";

    m_world.reader_granted = false;  // the grants made meanwhile stand
    ASSERT_TRUE(prepare_demo_world(m_world));
    ASSERT_TRUE(finish_demo_world(m_world, "https://127.0.0.1:4321/"));
    EXPECT_EQ(read_file(m_world.folder / "certs" / "ca.pem"), ca);
    EXPECT_EQ(read_file(m_world.folder / "token"), token);
    EXPECT_EQ(read_file(m_world.folder / "roles.txt"), std::string(kDemoPrincipal) + "\ngranted-meanwhile\n");
    EXPECT_EQ(read_file(m_world.folder / "az" / "account-show.exit"), "1\n");
}

TEST_F(DemoWorldTest, WithoutTheReaderRoleNobodyMayReadAtFirst) {
    m_world.reader_granted = false;
    auto options = prepare_demo_world(m_world);
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(read_file(options->role_table), "");
}

}  // namespace
}  // namespace larkspur::tools::cosmos_gateway

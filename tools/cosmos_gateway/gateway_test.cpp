// The gateway over real HTTPS on loopback: sign-in checks, the role table, listings, container
// metadata, system properties, counters, and the cosmos_gateway program itself.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tools/cosmos_gateway/account_data.hpp"
#include <gtest/gtest.h>

#include "test_support/gateway_client.hpp"

extern char** environ;

namespace larkspur::tools::cosmos_gateway {
namespace {

using test_support::Call;
using test_support::Client;
using test_support::ids;
using test_support::write_file;

class GatewayTest : public ::testing::Test {
 protected:
    void SetUp() override {
        const auto data = m_dir.path() / "demo-account";
        write_file(data / "alpha" / "a.json",
                   R"({"partition_key": "/pk", "partition_ranges": 2, "documents": [
                     {"id": "1", "pk": "x"}, {"id": "2", "pk": "y", "_ts": 1234}, [1, 2], "text", null]})");
        write_file(data / "alpha" / "a-b.json", R"({"partition_key": "/tenant/id", "documents": []})");
        write_file(data / "alpha" / "Order Lines.json", R"({"documents": [{"id": "ol"}]})");
        write_file(data / "alpha" / "notes.txt", "not a container");
        write_file(data / "Zeta" / "z.json", R"({"partition_key": "/pk", "documents": []})");
        std::filesystem::create_directories(data / "beta");
        auto options = test_support::options_for(data);
        options.role_table = m_role_table;
        write_file(m_role_table,
                   std::string("someone-else\n  ") + std::string(test_support::kGatewayPrincipal) + "  \r\n");
        auto started = start_gateway(options);
        ASSERT_TRUE(started) << started.error();
        m_gateway = std::move(*started);
    }

    test_support::TempFolder m_dir{"gateway"};
    std::filesystem::path m_role_table = m_dir.path() / "roles.txt";
    std::unique_ptr<Gateway> m_gateway;
};

TEST_F(GatewayTest, RefusesRequestsWithoutTheServiceHeadersOrAKnownToken) {
    struct Case {
        const char* name;
        Call call;
        int status;
        const char* code;
    };
    const Case cases[] = {
        {"no authorization", {.token = ""}, 401, "Unauthorized"},
        {"unknown token", {.token = "someone-elses-token"}, 401, "Unauthorized"},
        {"no x-ms-version", {.with_version = false}, 400, "BadRequest"},
        {"no x-ms-date", {.with_date = false}, 400, "BadRequest"},
    };
    Client client(m_gateway->port());
    for (const auto& c : cases) {
        auto reply = client.get("/dbs", c.call);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body["code"], c.code) << c.name;
        EXPECT_TRUE(reply.body["message"].is_string()) << c.name;
        EXPECT_EQ(reply.text.find("someone-elses-token"), std::string::npos) << c.name;
    }
    auto plain =
        client.raw().Get("/dbs", {{"authorization", "type=aad&ver=1.0&sig=" + std::string(test_support::kTestToken)},
                                  {"x-ms-version", "2020-07-15"},
                                  {"x-ms-date", "now"}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 200) << "an authorization header that is not URL-encoded is read as well";
}

TEST_F(GatewayTest, RefusesAPrincipalWithoutADataRoleAndRereadsTheRoleTable) {
    Client client(m_gateway->port());
    EXPECT_EQ(client.get("/dbs").status, 200);

    test_support::write_file(m_role_table, "someone-else\n");
    auto refused = client.get("/dbs/alpha/colls");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.header("x-ms-substatus"), "5301");
    EXPECT_EQ(refused.body["code"], "Forbidden");
    const std::string message = refused.body["message"];
    EXPECT_TRUE(message.starts_with("Request blocked by Auth demo-account : Request is blocked because principal [" +
                                    std::string(test_support::kGatewayPrincipal) +
                                    "] does not have required RBAC permissions"))
        << message;
    EXPECT_NE(message.find("[Microsoft.DocumentDB/databaseAccounts/readMetadata] on resource [/]"), std::string::npos);
    EXPECT_EQ(client.query("/dbs/alpha/colls/a/docs", "SELECT * FROM c").status, 403);

    std::filesystem::remove(m_role_table);
    EXPECT_EQ(client.get("/dbs").status, 403) << "no role table file: nobody has a role";

    test_support::write_file(m_role_table, std::string(test_support::kGatewayPrincipal) + "\n");
    EXPECT_EQ(client.get("/dbs").status, 200);
}

TEST_F(GatewayTest, ListsDatabasesAndContainersInByteOrderByGetAndByQuery) {
    Client client(m_gateway->port());
    for (bool by_query : {false, true}) {
        auto databases = by_query ? client.query("/dbs", "SELECT * FROM dbs") : client.get("/dbs");
        ASSERT_EQ(databases.status, 200) << databases.text;
        EXPECT_EQ(ids(databases.body["Databases"]), nlohmann::json({"Zeta", "alpha", "beta"}));
        EXPECT_EQ(databases.body["_count"], 3);
        for (const auto& database : databases.body["Databases"]) {
            for (const char* key : {"_rid", "_self", "_etag", "_ts"}) EXPECT_TRUE(database.contains(key)) << key;
        }

        auto containers =
            by_query ? client.query("/dbs/alpha/colls", "SELECT * FROM c") : client.get("/dbs/alpha/colls");
        ASSERT_EQ(containers.status, 200) << containers.text;
        EXPECT_EQ(ids(containers.body["DocumentCollections"]), nlohmann::json({"Order Lines", "a", "a-b"}));
        EXPECT_EQ(containers.body["DocumentCollections"][1]["partitionKey"],
                  nlohmann::json::parse(R"({"paths": ["/pk"], "kind": "Hash"})"));
        EXPECT_EQ(containers.body["DocumentCollections"][2]["partitionKey"]["paths"], nlohmann::json({"/tenant/id"}));
        EXPECT_EQ(containers.body["DocumentCollections"][0]["partitionKey"]["paths"], nlohmann::json({"/id"}));

        auto empty = by_query ? client.query("/dbs/beta/colls", "SELECT * FROM c") : client.get("/dbs/beta/colls");
        EXPECT_EQ(empty.body["DocumentCollections"], nlohmann::json::array());
        EXPECT_EQ(empty.body["_count"], 0);
    }
}

TEST_F(GatewayTest, PagesAListingByTheMaximumItemCount) {
    Client client(m_gateway->port());
    auto first = client.get("/dbs", {.max_item_count = 2});
    EXPECT_EQ(ids(first.body["Databases"]), nlohmann::json({"Zeta", "alpha"}));
    ASSERT_FALSE(first.header("x-ms-continuation").empty());
    auto second = client.get("/dbs", {.max_item_count = 2, .continuation = first.header("x-ms-continuation")});
    EXPECT_EQ(ids(second.body["Databases"]), nlohmann::json({"beta"}));
    EXPECT_EQ(second.header("x-ms-continuation"), "");
}

TEST_F(GatewayTest, ReadsContainersAndPartitionKeyRanges) {
    Client client(m_gateway->port());
    auto container = client.get("/dbs/alpha/colls/Order Lines");
    ASSERT_EQ(container.status, 200) << container.text;
    EXPECT_EQ(container.body["id"], "Order Lines");

    auto ranges = client.get("/dbs/alpha/colls/a/pkranges");
    ASSERT_EQ(ranges.status, 200);
    EXPECT_EQ(ids(ranges.body["PartitionKeyRanges"]), nlohmann::json({"0", "1"}));
    EXPECT_EQ(ranges.body["PartitionKeyRanges"][0]["minInclusive"], "");
    EXPECT_EQ(ranges.body["PartitionKeyRanges"][1]["maxExclusive"], "FF");
    EXPECT_EQ(ranges.body["PartitionKeyRanges"][0]["maxExclusive"],
              ranges.body["PartitionKeyRanges"][1]["minInclusive"]);
}

TEST_F(GatewayTest, AnswersMissingResourcesAndUnknownPathsWith404) {
    Client client(m_gateway->port());
    for (const char* path :
         {"/dbs/alpha/colls/missing", "/dbs/missing/colls/a", "/dbs/missing/colls", "/dbs/alpha/colls/missing/pkranges",
          "/dbs/alpha", "/nothing", "/dbs/alpha/colls/a/docs"}) {
        auto reply = client.get(path);
        EXPECT_EQ(reply.status, 404) << path;
        EXPECT_EQ(reply.body["code"], "NotFound") << path;
        EXPECT_TRUE(reply.body["message"].is_string()) << path;
    }
    EXPECT_EQ(client.query("/dbs/alpha/colls/missing/docs", "SELECT * FROM c").status, 404);
}

TEST_F(GatewayTest, RefusesPostsThatAreNotQueries) {
    Client client(m_gateway->port());
    auto created =
        client.raw().Post("/dbs/alpha/colls/a/docs", Client::headers({}), R"({"id": "new"})", "application/json");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->status, 400);
    EXPECT_EQ(nlohmann::json::parse(created->body)["code"], "BadRequest");
}

TEST_F(GatewayTest, AddsSystemPropertiesToObjectDocumentsAndKeepsOtherDocuments) {
    Client client(m_gateway->port());
    nlohmann::json documents = nlohmann::json::array();
    for (const char* range : {"0", "1"}) {
        auto reply =
            client.query("/dbs/alpha/colls/a/docs", "SELECT * FROM c", nlohmann::json::array(), {.range_id = range});
        ASSERT_EQ(reply.status, 200) << reply.text;
        for (const auto& document : reply.body["Documents"]) documents.push_back(document);
    }
    ASSERT_EQ(documents.size(), 5u);
    int objects = 0;
    for (const auto& document : documents) {
        if (!document.is_object()) continue;
        ++objects;
        for (const char* key : {"_rid", "_self", "_etag", "_attachments", "_ts"})
            EXPECT_TRUE(document.contains(key)) << key;
        EXPECT_EQ(document["_ts"], document["id"] == "2" ? 1234 : kDefaultTimestamp);
        EXPECT_TRUE(
            document["_self"].get<std::string>().ends_with("/docs/" + document["_rid"].get<std::string>() + "/"));
    }
    EXPECT_EQ(objects, 2);
    EXPECT_NE(std::ranges::find(documents, nlohmann::json::parse("[1, 2]")), documents.end());
    EXPECT_NE(std::ranges::find(documents, nlohmann::json("text")), documents.end());
    EXPECT_NE(std::ranges::find(documents, nlohmann::json(nullptr)), documents.end());
}

TEST(GatewayDocumentTexts, AreServedByteForByteToUnfilteredQueriesOnly) {
    test_support::TempFolder dir("gateway");
    const std::string lone = R"({"id": "lone", "t": "\ud800"})";
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    write_file(dir.path() / "db" / "odd.json",
               nlohmann::json{{"documents", {{{"id", "plain"}, {"kind", "k"}}}}, {"document_texts", {lone, deep, "x"}}}
                   .dump());
    write_file(dir.path() / "db" / "wrong.json", R"({"document_texts": [1]})");
    EXPECT_EQ(start_gateway(test_support::options_for(dir.path())).error(),
              (dir.path() / "db" / "wrong.json").string() + ": document_texts must be an array of texts");
    std::filesystem::remove(dir.path() / "db" / "wrong.json");
    auto started = start_gateway(test_support::options_for(dir.path()));
    ASSERT_TRUE(started) << started.error();
    Client client((*started)->port());

    auto all = client.query("/dbs/db/colls/odd/docs", "SELECT * FROM c");
    ASSERT_EQ(all.status, 200);
    const std::size_t texts_at = all.text.find(lone);
    ASSERT_NE(texts_at, std::string::npos) << all.text.substr(0, 300);
    // Compared as a truth value: a failure would print 200 KB of brackets.
    EXPECT_TRUE(all.text.substr(texts_at, lone.size() + deep.size() + 5) == lone + "," + deep + ",x],");
    EXPECT_EQ(all.header("x-ms-item-count"), "4");

    auto filtered = client.query("/dbs/db/colls/odd/docs", R"(SELECT * FROM c WHERE c["kind"] = @v)",
                                 nlohmann::json::parse(R"([{"name": "@v", "value": "k"}])"));
    ASSERT_EQ(filtered.status, 200);
    EXPECT_EQ(ids(filtered.body["Documents"]), nlohmann::json::parse(R"(["plain"])"));
}

TEST_F(GatewayTest, CountsConnectionsAndRequests) {
    m_gateway->reset_counters();
    {
        Client client(m_gateway->port(), /*keep_alive=*/true);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(client.get("/dbs").status, 200);
    }
    EXPECT_EQ(m_gateway->counters(), (Counters{.connections = 1, .requests = 7}));
    {
        Client client(m_gateway->port(), /*keep_alive=*/false);
        EXPECT_EQ(client.get("/dbs").status, 200);
        EXPECT_EQ(client.get("/dbs").status, 200);
    }
    EXPECT_EQ(m_gateway->counters(), (Counters{.connections = 3, .requests = 9}));
    m_gateway->reset_counters();
    EXPECT_EQ(m_gateway->counters(), Counters{});
    EXPECT_EQ(m_gateway->endpoint(), "https://127.0.0.1:" + std::to_string(m_gateway->port()) + "/");
}

TEST_F(GatewayTest, StopsWhileAClientKeepsAConnectionOpen) {
    Client client(m_gateway->port(), /*keep_alive=*/true);
    ASSERT_EQ(client.get("/dbs").status, 200);
    m_gateway.reset();
    EXPECT_EQ(client.get("/dbs").status, 0) << "the kept-alive connection was closed and nobody listens";
}

TEST(GatewayStartTest, ReportsAMissingDataFolderAndUnusableCertificates) {
    test_support::TempFolder dir("gateway");
    auto missing = start_gateway(test_support::options_for(dir.path() / "missing"));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("missing"), std::string::npos);

    auto options = test_support::options_for(dir.path());
    options.key_file = dir.path() / "no.key";
    EXPECT_FALSE(start_gateway(options));

    write_file(dir.path() / "db" / "broken.json", "{ not json");
    auto broken = start_gateway(test_support::options_for(dir.path()));
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().find("broken.json"), std::string::npos);
}

const std::string kGatewayProgram = LARKSPUR_BINARY_DIR "/tools/cosmos_gateway/cosmos_gateway";

pid_t start_program(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

// Waits up to 10 s for the file to hold something.
std::string text_once_written(const std::filesystem::path& file) {
    std::string text;
    for (int waited = 0; waited < 1000 && text.empty(); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text = test_support::read_file(file);
    }
    return text;
}

void stop_program(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The program the demo and the end-to-end tests start.
TEST(GatewayProgramTest, ServesUntilSigtermAndWritesItsPort) {
    test_support::TempFolder dir("gateway");
    const std::string program = kGatewayProgram;
    write_file(dir.path() / "data" / "db" / "c.json", R"({"documents": [{"id": "1"}]})");
    const auto& certificates = test_support::test_certificates();
    const std::string data = (dir.path() / "data").string();
    const std::string port_file = (dir.path() / "port").string();
    const std::string token =
        std::string(test_support::kTestToken) + "=" + std::string(test_support::kGatewayPrincipal);
    std::vector<std::string> arguments = {program,
                                          "--data",
                                          data,
                                          "--cert",
                                          certificates.cert_file.string(),
                                          "--key",
                                          certificates.key_file.string(),
                                          "--token",
                                          token,
                                          "--port-file",
                                          port_file};
    const pid_t pid = start_program(arguments);

    const std::string port_text = text_once_written(port_file);
    ASSERT_FALSE(port_text.empty());
    {
        Client client(std::stoi(port_text));
        auto reply = client.query("/dbs/db/colls/c/docs", "SELECT * FROM c");
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(ids(reply.body["Documents"]), nlohmann::json({"1"}));
    }
    stop_program(pid);
}

// The demo world around another account than the demo's, as the desktop measurements make it
// for their large traces: the world's token reads that account, and world.env names its port.
TEST(GatewayProgramTest, ADemoWorldServesTheAccountThatDataNames) {
    test_support::TempFolder dir("gateway");
    write_file(dir.path() / "large" / "load" / "c01.json", R"({"documents": [{"id": "doc-1"}, {"id": "doc-2"}]})");
    const auto world = dir.path() / "world";
    // The world keeps certificates it finds, so the test client's trust holds.
    const auto& certificates = test_support::test_certificates();
    std::filesystem::create_directories(world / "certs");
    std::filesystem::copy_file(certificates.cert_file, world / "certs" / "server.pem");
    std::filesystem::copy_file(certificates.key_file, world / "certs" / "server.key");
    std::filesystem::copy_file(certificates.ca_file, world / "certs" / "ca.pem");
    const pid_t pid = start_program(
        {kGatewayProgram, "--data", (dir.path() / "large").string(), "--demo-world", world.string(), "--port", "0"});

    const std::string environment = text_once_written(world / "world.env");
    const std::string prefix = "LARKSPUR_DEMO_ENDPOINT=https://127.0.0.1:";
    ASSERT_TRUE(environment.starts_with(prefix)) << environment;
    {
        Client client(std::stoi(environment.substr(prefix.size())));
        auto reply = client.query("/dbs/load/colls/c01/docs", "SELECT * FROM c", nlohmann::json::array(),
                                  {.token = test_support::read_file(world / "token")});
        EXPECT_EQ(reply.status, 200) << reply.text;
        EXPECT_EQ(ids(reply.body["Documents"]), nlohmann::json({"doc-1", "doc-2"}));
        EXPECT_EQ(client
                      .query("/dbs/orders/colls/orders/docs", "SELECT * FROM c", nlohmann::json::array(),
                             {.token = test_support::read_file(world / "token")})
                      .status,
                  404)
            << "the demo account is not served as well";
    }
    stop_program(pid);
}

TEST(GatewayProgramTest, MakesThrowawayCertificates) {
    test_support::TempFolder dir("gateway");
    const std::string program = LARKSPUR_BINARY_DIR "/tools/cosmos_gateway/cosmos_gateway";
    const std::string command = program + " --make-certs " + (dir.path() / "certs").string() + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"ca.pem", "server.pem", "server.key"})
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "certs" / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "certs" / "ca.key"));
    EXPECT_EQ(std::filesystem::status(dir.path() / "certs" / "server.key").permissions() &
                  std::filesystem::perms::others_read,
              std::filesystem::perms::none);
}

}  // namespace
}  // namespace larkspur::tools::cosmos_gateway

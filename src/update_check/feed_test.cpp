// The release feed: reading its document, and fetching it over real HTTPS from a local server
// that a throwaway CA vouches for.
#include "update_check/feed.hpp"

#include "tools/cosmos_gateway/gateway.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace larkspur::update_check {
namespace {

using namespace std::chrono_literals;

struct ReadCase {
    const char* name;
    std::string text;
    std::optional<LatestJson> expected;  // none: a read error
};

TEST(ReadLatestJson, ObjectOrPairOfTextsAndNothingElse) {
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    const ReadCase cases[] = {
        {"object", R"({"version": "0.1.15", "tag": "v0.1.15"})", LatestJson{"0.1.15", "v0.1.15"}},
        {"other members ignored", R"( {"notes": {"a": [1]}, "tag": "t", "version": "1.0.0"} )",
         LatestJson{"1.0.0", "t"}},
        {"array", R"(["0.2.0", "v0.2.0"])", LatestJson{"0.2.0", "v0.2.0"}},
        {"array too short", R"(["0.2.0"])", std::nullopt},
        {"array too long", R"(["0.2.0", "v0.2.0", "x"])", std::nullopt},
        {"tag missing", R"({"version": "0.2.0"})", std::nullopt},
        {"version not text", R"({"version": 2, "tag": "t"})", std::nullopt},
        {"version null", R"({"version": null, "tag": "t"})", std::nullopt},
        {"member twice", R"({"version": "0.2.0", "version": "0.3.0", "tag": "t"})", std::nullopt},
        {"something after the document", R"({"version": "0.2.0", "tag": "t"} x)", std::nullopt},
        {"too deep", R"({"version": "0.2.0", "tag": "t", "x": )" + deep + "}", std::nullopt},
        {"html", "<!doctype html><html><body>Not Found</body></html>", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const ReadCase& c : cases) {
        const auto read = read_latest_json(c.text);
        if (c.expected) {
            ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error();
            EXPECT_EQ(*read, *c.expected) << c.name;
        } else {
            EXPECT_FALSE(read.has_value()) << c.name;
        }
    }
}

// A release server on a free loopback port whose feed answer each test sets.
class ReleaseServer {
 public:
    explicit ReleaseServer(const tools::cosmos_gateway::Certificates& certificates)
        : m_server(certificates.cert_file.c_str(), certificates.key_file.c_str()) {
        m_server.Get("/downloads/larkspur/latest/latest.json",
                     [this](const httplib::Request&, httplib::Response& response) { serve(response); });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~ReleaseServer() {
        release_stalled();
        m_server.stop();
        m_thread.join();
    }

    void set_answer(int status, std::string body, std::string content_type = "application/json") {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_body = std::move(body);
        m_content_type = std::move(content_type);
    }
    // Holds every answer back until release_stalled().
    void stall() {
        std::lock_guard lock(m_mutex);
        m_stalled = true;
    }
    void release_stalled() {
        {
            std::lock_guard lock(m_mutex);
            m_stalled = false;
        }
        m_released.notify_all();
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }

 private:
    void serve(httplib::Response& response) {
        std::unique_lock lock(m_mutex);
        m_released.wait(lock, [this] { return !m_stalled; });
        response.status = m_status;
        response.set_content(m_body, m_content_type.c_str());
    }

    httplib::SSLServer m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_stalled = false;
    int m_status = 200;
    std::string m_body;
    std::string m_content_type;
};

class FetchUpdateTest : public ::testing::Test {
 protected:
    static void SetUpTestSuite() {
        std::string pattern = (std::filesystem::temp_directory_path() / "larkspur-feed-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        s_dir = pattern;
        auto made = tools::cosmos_gateway::make_throwaway_certificates(s_dir);
        ASSERT_TRUE(made.has_value()) << made.error();
        s_certificates = *made;
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(s_dir, ignored);
    }

    void SetUp() override {
        if (const char* old = std::getenv("SSL_CERT_FILE")) m_old_ca = old;
        ::setenv("SSL_CERT_FILE", s_certificates.ca_file.c_str(), 1);
        m_server = std::make_unique<ReleaseServer>(s_certificates);
    }
    void TearDown() override {
        m_server.reset();
        if (m_old_ca) {
            ::setenv("SSL_CERT_FILE", m_old_ca->c_str(), 1);
        } else {
            ::unsetenv("SSL_CERT_FILE");
        }
    }

    UpdateInfo update(const std::string& version, const std::string& tag) const {
        return {.version = version, .tag = tag, .link = "https://" + m_server->host() + "/en/apps"};
    }

    static inline std::filesystem::path s_dir;
    static inline tools::cosmos_gateway::Certificates s_certificates;
    std::optional<std::string> m_old_ca;
    std::unique_ptr<ReleaseServer> m_server;
};

TEST_F(FetchUpdateTest, GivesAnUpdateOnlyForANewerVersion) {
    struct Case {
        std::string version;
        bool newer;
    };
    // The full table of versions is the comparison's own test; these cover each outcome.
    const Case cases[] = {
        {"0.1.15", true}, {"v0.1.15", true}, {"0.1.14", false}, {"0.1.13", false}, {"V0.2.0", false}, {" 0.2.0", false},
    };
    for (const Case& c : cases) {
        m_server->set_answer(200, R"({"version": ")" + c.version + R"(", "tag": "release-tag"})");
        const auto found = fetch_update(m_server->host());
        if (c.newer) {
            EXPECT_EQ(found, update(c.version, "release-tag")) << c.version;
        } else {
            EXPECT_EQ(found, std::nullopt) << c.version;
        }
    }
}

TEST_F(FetchUpdateTest, ReadsTheBodyWhateverTheStatus) {
    m_server->set_answer(404, R"(["0.2.0", "v0.2.0"])");
    EXPECT_EQ(fetch_update(m_server->host()), update("0.2.0", "v0.2.0"));
    m_server->set_answer(500, R"({"version": "0.1.15", "tag": "t"})");
    EXPECT_EQ(fetch_update(m_server->host()), update("0.1.15", "t"));
}

TEST_F(FetchUpdateTest, AnythingButAFeedGivesNothing) {
    const std::pair<int, std::string> answers[] = {
        {404, "<!doctype html><html><body><h1>Not Found</h1></body></html>"},
        {200, "<html>0.2.0</html>"},
        {200, R"(["0.2.0"])"},
        {200, R"(["0.2.0", "v0.2.0", "extra"])"},
        {200, R"({"version": "0.2.0"})"},
        {200, ""},
    };
    for (const auto& [status, body] : answers) {
        m_server->set_answer(status, body, "text/html");
        EXPECT_EQ(fetch_update(m_server->host()), std::nullopt) << body;
    }
}

// The feed is read up to 64 KiB, headers included, and its version shown up to 64 bytes; a
// larger answer or a longer version is no feed, and nothing is shown.
TEST_F(FetchUpdateTest, AFeedTooLargeOrAVersionTooLongGivesNothing) {
    const std::string version_of_64 = "0.2.0-" + std::string(58, 'b');
    const std::string feed = R"({"version": "0.2.0", "tag": "t"})";
    struct Case {
        std::string name;
        std::string version;
        std::string body;
        bool shown;
    };
    const Case cases[] = {
        {"a version of 64 bytes", version_of_64, R"({"version": ")" + version_of_64 + R"(", "tag": "t"})", true},
        {"a version of 65 bytes", version_of_64 + "b", R"({"version": ")" + version_of_64 + R"(b", "tag": "t"})",
         false},
        {"a version of 10 MiB", "",
         R"({"version": "0.2.0-)" + std::string(std::size_t{10} << 20, 'b') + R"(", "tag": "t"})", false},
        {"a feed of 60 KiB", "0.2.0", feed + std::string(60 * 1024 - feed.size(), ' '), true},
        {"a feed of 64 KiB", "0.2.0", feed + std::string(64 * 1024 - feed.size(), ' '), false},
    };
    for (const Case& c : cases) {
        m_server->set_answer(200, c.body);
        const auto found = fetch_update(m_server->host());
        if (c.shown) {
            EXPECT_EQ(found, update(c.version, "t")) << c.name;
        } else {
            EXPECT_EQ(found, std::nullopt) << c.name;
        }
    }
}

TEST_F(FetchUpdateTest, AnUntrustedCertificateGivesNothing) {
    m_server->set_answer(200, R"({"version": "0.2.0", "tag": "t"})");
    ::unsetenv("SSL_CERT_FILE");  // the system store does not know the throwaway CA
    EXPECT_EQ(fetch_update(m_server->host()), std::nullopt);
}

TEST_F(FetchUpdateTest, NoServerGivesNothing) {
    const std::string host = m_server->host();
    m_server.reset();
    EXPECT_EQ(fetch_update(host), std::nullopt);
}

TEST_F(FetchUpdateTest, AServerThatDoesNotAnswerWithinFiveSecondsGivesNothing) {
    m_server->set_answer(200, R"({"version": "0.2.0", "tag": "t"})");
    m_server->stall();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(fetch_update(m_server->host()), std::nullopt);
    const auto waited = std::chrono::steady_clock::now() - started;
    m_server->release_stalled();
    EXPECT_GE(waited, 4s);  // it gave up on its timeout, not on some earlier failure
}

}  // namespace
}  // namespace larkspur::update_check

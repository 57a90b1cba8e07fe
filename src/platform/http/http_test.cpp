// The HTTP client against a plain-http server on loopback: requests and responses, connection
// reuse, timeouts, and the URL rules (TLS verification is tested against the Cosmos gateway).
#include "platform/http/http.hpp"

#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

namespace larkspur::platform::http {
namespace {

using namespace std::chrono_literals;

// An httplib server on a free loopback port, listening on its own thread for one test.
class LocalServer {
 public:
    LocalServer() {
        m_server.Get("/hello", [this](const httplib::Request& request, httplib::Response& response) {
            remember(request);
            response.set_header("X-Reply", "yes");
            response.set_content("hello " + request.get_header_value("X-Name"), "text/plain");
        });
        m_server.Post("/echo", [this](const httplib::Request& request, httplib::Response& response) {
            remember(request);
            response.status = 201;
            response.set_content(request.get_header_value("Content-Type") + "|" + request.body, "text/plain");
        });
        m_server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("{\"message\":\"gone\"}", "application/json");
        });
        m_server.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(1s);
            response.set_content("late", "text/plain");
        });
        // ?status=N&bytes=N: a body of that many "x"; without bytes, one that never ends.
        m_server.Get("/bytes", [this](const httplib::Request& request, httplib::Response& response) {
            remember(request);
            response.status = std::stoi(request.get_param_value("status"));
            if (request.has_param("bytes")) {
                response.set_content(std::string(std::stoul(request.get_param_value("bytes")), 'x'), "text/plain");
                return;
            }
            response.set_chunked_content_provider(
                "text/plain", [chunk = std::string(16 * 1024, 'x')](std::size_t, httplib::DataSink& sink) {
                    return sink.write(chunk.data(), chunk.size());
                });
        });
        m_server.set_keep_alive_max_count(1000);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) {
            std::this_thread::sleep_for(1ms);
        }
    }
    ~LocalServer() {
        m_server.stop();
        m_thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    std::size_t connections_seen() {
        std::lock_guard lock(m_mutex);
        return m_remote_ports.size();
    }

 private:
    void remember(const httplib::Request& request) {
        std::lock_guard lock(m_mutex);
        m_remote_ports.insert(request.remote_port);
    }
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::set<int> m_remote_ports;
};

TEST(HttpClient, GetSendsHeadersAndReturnsStatusHeadersAndBody) {
    LocalServer server;
    Client client;
    auto response = client.send({.url = server.url("/hello"), .headers = {{"X-Name", "larkspur"}}});
    ASSERT_TRUE(response.has_value()) << response.error();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "hello larkspur");
    EXPECT_EQ(find_header(response->headers, "x-reply"), "yes");
    EXPECT_EQ(find_header(response->headers, "X-Absent"), std::nullopt);
}

TEST(HttpClient, PostSendsTheBody) {
    LocalServer server;
    Client client;
    auto response = client.send({.method = Method::Post,
                                 .url = server.url("/echo"),
                                 .headers = {{"Content-Type", "application/query+json"}},
                                 .body = "{\"query\":\"SELECT * FROM c\"}"});
    ASSERT_TRUE(response.has_value()) << response.error();
    EXPECT_EQ(response->status, 201);
    EXPECT_EQ(response->body, "application/query+json|{\"query\":\"SELECT * FROM c\"}");
}

TEST(HttpClient, ErrorStatusIsAResponseWithItsBody) {
    LocalServer server;
    Client client;
    auto response = client.send({.url = server.url("/missing")});
    ASSERT_TRUE(response.has_value()) << response.error();
    EXPECT_EQ(response->status, 404);
    EXPECT_EQ(response->body, "{\"message\":\"gone\"}");
}

// Of a refusal, no more than its limit is received: the transfer stops there and its connection
// goes with it, so the next request connects afresh. A refusal within the limit, and an answer
// that is no refusal, are received whole and keep their connection.
TEST(HttpClient, ARefusedAnswerIsReceivedUpToItsLimitOnly) {
    constexpr std::size_t kLimit = 64 * 1024;
    struct Case {
        std::string name;
        std::string path;
        long status;
        std::size_t body_bytes;
        std::size_t connections;  // once the same client sent one more request
    };
    const Case cases[] = {
        {"a refusal that never ends", "/bytes?status=403", 403, kLimit, 2},
        {"a refusal of 8 MiB", "/bytes?status=500&bytes=8388608", 500, kLimit, 2},
        {"a refusal of just the limit", "/bytes?status=404&bytes=65536", 404, kLimit, 1},
        {"a small refusal", "/bytes?status=404&bytes=100", 404, 100, 1},
        {"an answer of 8 MiB", "/bytes?status=200&bytes=8388608", 200, std::size_t{8} << 20, 1},
    };
    for (const auto& c : cases) {
        LocalServer server;
        Client client;
        auto response = client.send({.url = server.url(c.path), .max_refused_body_bytes = kLimit});
        ASSERT_TRUE(response.has_value()) << c.name << ": " << response.error();
        EXPECT_EQ(response->status, c.status) << c.name;
        EXPECT_EQ(response->body.size(), c.body_bytes) << c.name;
        EXPECT_EQ(response->body.find_first_not_of('x'), std::string::npos) << c.name;
        auto next = client.send({.url = server.url("/hello"), .headers = {{"X-Name", "again"}}});
        ASSERT_TRUE(next.has_value()) << c.name << ": " << next.error();
        EXPECT_EQ(next->body, "hello again") << c.name;
        EXPECT_EQ(server.connections_seen(), c.connections) << c.name;
    }
}

TEST(HttpClient, AResponseAboveItsLimitFailsTheRequest) {
    LocalServer server;
    Client client;
    struct Case {
        std::string path;
        std::size_t limit;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"/bytes?status=200&bytes=2000", 1000, "response larger than 1000 bytes"},
        {"/bytes?status=404&bytes=2000", 1000, "response larger than 1000 bytes"},
        {"/bytes?status=200", 64 * 1024, "response larger than 64 KiB"},
        {"/bytes?status=200&bytes=100", 1000, std::nullopt},
    };
    for (const auto& c : cases) {
        auto response = client.send({.url = server.url(c.path), .max_response_bytes = c.limit});
        EXPECT_EQ(response.has_value() ? std::nullopt : std::optional(response.error()), c.error) << c.path;
    }
    EXPECT_TRUE(client.send({.url = server.url("/hello")}).has_value());
}

TEST(HttpClient, OneClientReusesItsConnection) {
    LocalServer server;
    Client client;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(client.send({.url = server.url("/hello")}).has_value());
        ASSERT_TRUE(client.send({.method = Method::Post, .url = server.url("/echo"), .body = "x"}).has_value());
    }
    EXPECT_EQ(server.connections_seen(), 1u);
    Client other;
    ASSERT_TRUE(other.send({.url = server.url("/hello")}).has_value());
    EXPECT_EQ(server.connections_seen(), 2u);
}

TEST(HttpClient, RequestTimeoutEndsTheRequest) {
    LocalServer server;
    Client client;
    auto response = client.send({.url = server.url("/slow"), .timeout = 200ms});
    ASSERT_FALSE(response.has_value());
    EXPECT_NE(response.error().find("Timeout"), std::string::npos) << response.error();
    // The same client still works after a failed request.
    EXPECT_TRUE(client.send({.url = server.url("/hello")}).has_value());
}

TEST(HttpClient, RefusesPlainHttpToOtherHostsBeforeSending) {
    Client client;
    // A name that never resolves: a request that got as far as sending would fail on the name
    // instead, so the refusal's own text shows that nothing was looked up or sent.
    auto response = client.send({.url = "http://cosmos.invalid:9/dbs", .timeout = 5s});
    ASSERT_FALSE(response.has_value());
    EXPECT_NE(response.error().find("refusing plain http to cosmos.invalid"), std::string::npos) << response.error();
}

TEST(CheckTransport, AllowsHttpsAnywhereAndHttpOnlyToLoopback) {
    struct Case {
        std::string url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://account.documents.azure.com:443/", true},
        {"https://10.0.0.1/", true},
        {"http://127.0.0.1:8081/", true},
        {"http://127.200.3.4/", true},
        {"http://[::1]:8081/", true},
        {"http://localhost:8081/", true},
        {"http://LocalHost/", true},
        {"http://account.documents.azure.com/", false},
        {"http://128.0.0.1/", false},
        {"http://10.0.0.1/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://localhost.example.com/", false},
        {"http://[::2]/", false},
        {"http://[::ffff:10.0.0.1]/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& c : cases) {
        auto url = parse_url(c.url);
        if (!url) {
            EXPECT_FALSE(c.allowed) << c.url << ": " << url.error();
            continue;
        }
        EXPECT_EQ(check_transport(*url).has_value(), c.allowed) << c.url;
    }
}

TEST(ParseUrl, SplitsAbsoluteUrlsAndRefusesOthers) {
    auto azure = parse_url("HTTPS://account.documents.azure.com:443/");
    ASSERT_TRUE(azure.has_value()) << azure.error();
    EXPECT_EQ(*azure, (Url{.scheme = "https", .host = "account.documents.azure.com", .port = "443", .path = "/"}));
    auto v6 = parse_url("http://[::1]:8081");
    ASSERT_TRUE(v6.has_value()) << v6.error();
    EXPECT_EQ(v6->host, "[::1]");
    EXPECT_EQ(v6->port, "8081");
    for (const auto* text : {"", "not a url", "account.documents.azure.com", "https://", "https://host:99999/"}) {
        auto url = parse_url(text);
        EXPECT_FALSE(url.has_value()) << text;
        if (!url) {
            EXPECT_FALSE(url.error().empty()) << text;
        }
    }
}

}  // namespace
}  // namespace larkspur::platform::http

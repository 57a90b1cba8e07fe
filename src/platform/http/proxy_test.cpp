// The proxy settings of the environment: plain http to loopback never goes through a proxy (it
// would see the token in the clear), https follows them. A tiny proxy on loopback notes who came.
#include "platform/http/http.hpp"

#include "tools/cosmos_gateway/gateway.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

namespace larkspur::platform::http {
namespace {

namespace fs = std::filesystem;
namespace gateway = tools::cosmos_gateway;
using namespace std::chrono_literals;

// Listens on a free loopback port; notes the first line of every request it is sent and answers
// each with 502, as a proxy that cannot reach the server would.
class RecordingProxy {
 public:
    RecordingProxy() {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_socket, 8) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("the proxy cannot listen");
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~RecordingProxy() {
        m_stop = true;
        m_thread.join();
        ::close(m_socket);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::vector<std::string> request_lines() {
        std::lock_guard lock(m_mutex);
        return m_request_lines;
    }

 private:
    void serve() {
        while (!m_stop) {
            pollfd waiting{.fd = m_socket, .events = POLLIN, .revents = 0};
            if (::poll(&waiting, 1, 20) <= 0) {
                continue;
            }
            int connection = ::accept(m_socket, nullptr, nullptr);
            if (connection < 0) {
                continue;
            }
            std::string received;
            char buffer[4096];
            while (received.find("\r\n\r\n") == std::string::npos) {
                pollfd readable{.fd = connection, .events = POLLIN, .revents = 0};
                ssize_t count = ::poll(&readable, 1, 2000) > 0 ? ::read(connection, buffer, sizeof buffer) : 0;
                if (count <= 0) {
                    break;
                }
                received.append(buffer, static_cast<std::size_t>(count));
            }
            {
                std::lock_guard lock(m_mutex);
                m_request_lines.push_back(received.substr(0, received.find("\r\n")));
            }
            static constexpr std::string_view kRefusal =
                "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            [[maybe_unused]] auto written = ::write(connection, kRefusal.data(), kRefusal.size());
            ::close(connection);
        }
    }

    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_request_lines;
};

// Sets environment variables (or removes them, for a null value) for one test, and puts back
// what was there before.
class ScopedEnvironment {
 public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            const char* before = std::getenv(name);
            m_before.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
            if (value != nullptr) {
                ::setenv(name, value, 1);
            } else {
                ::unsetenv(name);
            }
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, before] : m_before) {
            if (before) {
                ::setenv(name.c_str(), before->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_before;
};

TEST(Proxy, PlainHttpToLoopbackNeverGoesThroughAProxy) {
    httplib::Server server;
    server.Get("/dbs", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("direct", "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listening([&] { server.listen_after_bind(); });
    while (!server.is_running()) {
        std::this_thread::sleep_for(1ms);
    }

    RecordingProxy proxy;
    {
        ScopedEnvironment environment({{"http_proxy", proxy.url().c_str()},
                                       {"HTTP_PROXY", proxy.url().c_str()},
                                       {"ALL_PROXY", proxy.url().c_str()},
                                       {"all_proxy", proxy.url().c_str()},
                                       {"no_proxy", nullptr},
                                       {"NO_PROXY", nullptr}});
        Client client;
        for (const std::string host : {"127.0.0.1", "localhost"}) {
            auto response = client.send({.url = "http://" + host + ":" + std::to_string(port) + "/dbs"});
            ASSERT_TRUE(response.has_value()) << host << ": " << response.error();
            EXPECT_EQ(response->body, "direct") << host;
        }
    }
    EXPECT_EQ(proxy.request_lines(), std::vector<std::string>{});
    server.stop();
    listening.join();
}

TEST(Proxy, HttpsFollowsTheProxySettings) {
    const fs::path dir = fs::temp_directory_path() / ("larkspur-proxy-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    auto certificates = gateway::make_throwaway_certificates(dir);
    ASSERT_TRUE(certificates.has_value()) << certificates.error();
    auto started = gateway::start_gateway(
        {.data_dir = dir / "data", .cert_file = certificates->cert_file, .key_file = certificates->key_file});
    ASSERT_TRUE(started.has_value()) << started.error();

    RecordingProxy proxy;
    {
        ScopedEnvironment environment({{"https_proxy", proxy.url().c_str()},
                                       {"HTTPS_PROXY", proxy.url().c_str()},
                                       {"no_proxy", nullptr},
                                       {"NO_PROXY", nullptr},
                                       {"SSL_CERT_FILE", certificates->ca_file.c_str()}});
        Client client;
        // The proxy refuses the tunnel, so the request fails; that it was asked is the point.
        auto response = client.send({.url = (*started)->endpoint() + "dbs"});
        EXPECT_FALSE(response.has_value());
    }
    const auto lines = proxy.request_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "CONNECT 127.0.0.1:" + std::to_string((*started)->port()) + " HTTP/1.1");
    EXPECT_EQ((*started)->counters().requests, 0u);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace larkspur::platform::http

// HTTP client over libcurl: one connection (and TLS session) kept per client object, timeouts on
// every request, certificates always verified, plain http only to loopback hosts.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspur::platform::http {

enum class Method { Get, Post };

struct Header {
    std::string name{};
    std::string value{};
    bool operator==(const Header&) const = default;
};

struct Response {
    long status = 0;
    std::vector<Header> headers{};  // of the final response, in the order received
    std::string body{};
    bool operator==(const Response&) const = default;
};

// No answer of the services this client talks to comes near this (a Cosmos DB page is a few
// MB); a larger one, or one that never ends, fails the request as too large.
inline constexpr std::size_t kMaxResponseBytes = std::size_t{64} << 20;

struct Request {
    Method method = Method::Get;
    std::string url{};
    std::vector<Header> headers{};
    std::string body{};                        // sent with Post
    std::chrono::milliseconds timeout{60000};  // the whole request, connecting included
    // A response of more bytes than this, header and body, fails the request with
    // "response larger than <size>".
    std::size_t max_response_bytes = kMaxResponseBytes;
    // Of an answer whose status is not 2xx, only this much of the body is received: once more
    // arrives the transfer stops, the response keeps the body's first `max_refused_body_bytes`
    // bytes and its connection is closed rather than reused. An error text needs only the start
    // of a refusal, and a huge one costs no more than that.
    std::size_t max_refused_body_bytes = kMaxResponseBytes;
    bool operator==(const Request&) const = default;
};

struct ClientOptions {
    std::chrono::milliseconds connect_timeout{10000};
    // A request that moves fewer than `stall_bytes_per_second` for `stall_time` fails as timed
    // out, long before its own time limit: what an endpoint that stopped answering does (a
    // dropped VPN leaves a kept connection silent, or trickling). A live server sends a page
    // far faster; 20 s is well above the few seconds the service takes to start an answer.
    std::chrono::seconds stall_time{20};
    long stall_bytes_per_second = 100;
    bool operator==(const ClientOptions&) const = default;
};

// The parts of an absolute URL; `port` is empty when the URL names none.
struct Url {
    std::string scheme{};  // lower-case
    std::string host{};    // IPv6 addresses in brackets, as written in URLs
    std::string port{};
    std::string path{};
    bool operator==(const Url&) const = default;
};

// The value of the first header called `name` (compared ignoring ASCII case).
[[nodiscard]] std::optional<std::string_view> find_header(const std::vector<Header>& headers, std::string_view name);

[[nodiscard]] std::expected<Url, std::string> parse_url(const std::string& text);

// 127.0.0.0/8, ::1 and the name localhost.
[[nodiscard]] bool is_loopback_host(std::string_view host);

// https is allowed to any host, http only to loopback hosts, anything else never.
[[nodiscard]] std::expected<void, std::string> check_transport(const Url& url);

class Client {
 public:
    explicit Client(ClientOptions options = {});
    ~Client();
    Client(Client&&) noexcept;
    Client& operator=(Client&&) noexcept;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Any status the server answers with is a response; only a request that could not be made
    // or did not complete is an error. The URL is checked with check_transport first.
    [[nodiscard]] std::expected<Response, std::string> send(const Request& request);

    // How many requests of this client failed for running out of time (to connect, to make
    // progress, or in all): a caller with more requests for the same endpoint may give up on it.
    [[nodiscard]] std::uint64_t timed_out_requests() const { return m_timed_out; }
    [[nodiscard]] const ClientOptions& options() const { return m_options; }

 private:
    struct Handle;
    ClientOptions m_options;
    std::unique_ptr<Handle> m_handle;
    std::uint64_t m_timed_out = 0;
};

}  // namespace larkspur::platform::http

// The HTTPS server around the Service: cpp-httplib with OpenSSL, one worker per connection,
// connections kept alive so that a client's requests share one TLS handshake.
#include "tools/cosmos_gateway/gateway.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "tools/cosmos_gateway/service.hpp"

namespace larkspur::tools::cosmos_gateway {
namespace {

constexpr std::size_t kWorkerThreads = 16;

// The connections being served, each known by the worker thread serving it, so that stopping can
// end idle kept-alive connections at once instead of waiting out their keep-alive timeout.
class LiveConnections {
 public:
    void note(int fd, int local_port, int remote_port) {
        std::lock_guard lock(m_mutex);
        m_by_worker[std::this_thread::get_id()] = Connection{fd, local_port, remote_port};
    }
    void forget() {
        std::lock_guard lock(m_mutex);
        m_by_worker.erase(std::this_thread::get_id());
    }
    void shut_down_all() {
        std::lock_guard lock(m_mutex);
        for (const auto& [worker, connection] : m_by_worker) {
            if (still_open(connection)) ::shutdown(connection.fd, SHUT_RDWR);
        }
    }

 private:
    struct Connection {
        int fd = -1;
        int local_port = 0;
        int remote_port = 0;
    };

    static int port_of(const sockaddr_storage& address) {
        if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
        if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
        return -1;
    }
    // A worker forgets its connection only after httplib has closed it, so the descriptor may
    // already name another socket: only the same pair of ports proves it is still ours.
    static bool still_open(const Connection& connection) {
        sockaddr_storage local{};
        sockaddr_storage remote{};
        socklen_t local_size = sizeof local;
        socklen_t remote_size = sizeof remote;
        return ::getsockname(connection.fd, reinterpret_cast<sockaddr*>(&local), &local_size) == 0 &&
               ::getpeername(connection.fd, reinterpret_cast<sockaddr*>(&remote), &remote_size) == 0 &&
               port_of(local) == connection.local_port && port_of(remote) == connection.remote_port;
    }

    std::mutex m_mutex;
    std::map<std::thread::id, Connection> m_by_worker;
};

// A client that went away makes a write fail instead of ending the whole process: httplib writes
// through OpenSSL, which raises SIGPIPE. Blocked in the worker threads only; such a signal is
// meant for the thread whose write raised it and stays pending there.
void block_broken_pipe_signal() {
    sigset_t broken_pipe;
    sigemptyset(&broken_pipe);
    sigaddset(&broken_pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &broken_pipe, nullptr);
}

// Whether the client closed the connection (or sent anything, which it does not while it waits
// for an answer) within `wait`; a connection the gateway shuts down when it stops counts too.
bool client_left(int fd, std::chrono::milliseconds wait) {
    pollfd watched{.fd = fd, .events = POLLIN | POLLRDHUP, .revents = 0};
    return ::poll(&watched, 1, static_cast<int>(wait.count())) != 0;
}

// The answer as it goes on the wire, with the length of its body.
std::string raw_answer(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                       const std::string& body) {
    std::string raw = fmt::format("HTTP/1.1 {} {}\r\n", status, status < 400 ? "OK" : "Error");
    for (const auto& [name, value] : headers) raw += fmt::format("{}: {}\r\n", name, value);
    raw += fmt::format("Content-Type: application/json\r\nContent-Length: {}\r\n\r\n", body.size());
    return raw + body;
}

// Counts the connections the server accepts (each is handed to the pool as one task) and lets
// the tracker forget each one when its task ends.
class CountingTaskQueue : public httplib::TaskQueue {
 public:
    CountingTaskQueue(std::size_t threads, std::atomic<std::uint64_t>& connections, LiveConnections& live)
        : m_pool(threads), m_connections(connections), m_live(live) {}
    void enqueue(std::function<void()> task) override {
        ++m_connections;
        m_pool.enqueue([task = std::move(task), &live = m_live] {
            block_broken_pipe_signal();
            task();
            live.forget();
        });
    }
    void shutdown() override { m_pool.shutdown(); }

 private:
    httplib::ThreadPool m_pool;
    std::atomic<std::uint64_t>& m_connections;
    LiveConnections& m_live;
};

std::string lower_case(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string error_body(const std::string& code, const std::string& message) {
    return nlohmann::json{{"code", code}, {"message", message}}.dump();
}

}  // namespace

struct Gateway::Impl {
    Impl(Account account, const GatewayOptions& options)
        : service(std::move(account), options.tokens, options.role_table, options.faults),
          server(options.cert_file.c_str(), options.key_file.c_str()),
          bind_host(options.bind_host) {}

    void serve(const httplib::Request& request, httplib::Response& response) {
        ++requests;
        if (request.ssl != nullptr) live.note(SSL_get_fd(request.ssl), request.local_port, request.remote_port);
        ServiceRequest in{.method = request.method, .path = request.path, .body = request.body};
        for (const auto& [name, value] : request.headers) in.headers.emplace(lower_case(name), value);
        ServiceAnswer out = service.handle(in);
        if (out.delivery == Delivery::DropConnection) {
            // Shutting the socket down leaves the server nothing to write to: the client reads the end
            // of the connection where it waits for an answer.
            if (request.ssl != nullptr) ::shutdown(SSL_get_fd(request.ssl), SHUT_RDWR);
            return;
        }
        response.status = out.status;
        for (const auto& [name, value] : out.headers) response.set_header(name, value);
        if (out.delivery == Delivery::Trickled || out.delivery == Delivery::StalledMidBody) {
            if (request.ssl != nullptr) stall(const_cast<SSL*>(request.ssl), out);
            return;
        }
        if (out.delivery == Delivery::EndlessBody) {
            stream_endlessly(response, std::move(out.body));
            return;
        }
        response.set_content(out.body, "application/json");
    }

    // Writes the answer's bytes as the stall fault says, then holds the connection until the
    // client goes away or the gateway stops; the socket is then shut down, so that nothing
    // httplib writes afterwards reaches the client.
    static void stall(SSL* ssl, const ServiceAnswer& out) {
        const int fd = SSL_get_fd(ssl);
        const std::string raw = raw_answer(out.status, out.headers, out.body);
        if (out.delivery == Delivery::Trickled) {
            for (std::size_t sent = 0; sent < raw.size() && !client_left(fd, out.pause); ++sent) {
                if (SSL_write(ssl, raw.data() + sent, 1) != 1) break;
            }
        } else {
            const std::size_t upto = raw.size() - out.body.size() + out.body.size() / 2;
            if (SSL_write(ssl, raw.data(), static_cast<int>(upto)) == static_cast<int>(upto)) {
                while (!client_left(fd, std::chrono::milliseconds(1000))) {
                }
            }
        }
        ::shutdown(fd, SHUT_RDWR);
    }

    // Chunks of documents after the opening, until the client goes away or the gateway stops.
    static void stream_endlessly(httplib::Response& response, std::string opening) {
        std::string chunk;
        while (chunk.size() < 64 * 1024) chunk += R"({"id":"endless","pk":"endless"},)";
        response.set_chunked_content_provider(
            "application/json",
            [opening = std::move(opening), chunk = std::move(chunk)](std::size_t offset, httplib::DataSink& sink) {
                const std::string& next = offset == 0 ? opening : chunk;
                return sink.write(next.data(), next.size());
            });
    }

    Service service;
    httplib::SSLServer server;
    std::string bind_host;
    int port = 0;
    std::thread listener;
    std::atomic<std::uint64_t> connections{0};
    std::atomic<std::uint64_t> requests{0};
    LiveConnections live;
};

std::expected<std::unique_ptr<Gateway>, std::string> Gateway::start(GatewayOptions options) {
    auto account = load_account(options.data_dir);
    if (!account) return std::unexpected(account.error());
    auto impl = std::make_unique<Impl>(std::move(*account), options);
    auto& server = impl->server;
    if (!server.is_valid())
        return std::unexpected(fmt::format("cannot use the certificate {} with the key {}", options.cert_file.string(),
                                           options.key_file.string()));

    Impl* raw = impl.get();
    server.new_task_queue = [raw] { return new CountingTaskQueue(kWorkerThreads, raw->connections, raw->live); };
    server.set_keep_alive_max_count(std::numeric_limits<int>::max());
    server.set_tcp_nodelay(true);
    auto handler = [raw](const httplib::Request& request, httplib::Response& response) {
        raw->serve(request, response);
    };
    server.Get(".*", handler).Post(".*", handler).Put(".*", handler).Patch(".*", handler).Delete(".*", handler);
    server.Options(".*", handler);
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        response.status = 500;
        response.set_content(error_body("InternalServerError", "The gateway failed to answer."), "application/json");
    });
    // Requests httplib itself refuses (a malformed request line, an oversized body) get a service-like body too.
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
            if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            response.set_content(error_body(std::to_string(response.status), "The request could not be served."),
                                 "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }));

    if (options.port == 0) {
        raw->port = server.bind_to_any_port(options.bind_host);
        if (raw->port < 0) return std::unexpected(fmt::format("cannot listen on {}", options.bind_host));
    } else {
        if (!server.bind_to_port(options.bind_host, options.port))
            return std::unexpected(fmt::format("cannot listen on {}:{}", options.bind_host, options.port));
        raw->port = options.port;
    }
    raw->listener = std::thread([raw] { raw->server.listen_after_bind(); });
    // stop() does nothing before the accept loop runs, so the gateway is handed out only once it does.
    for (int waited = 0; !server.is_running() && waited < 5000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::unique_ptr<Gateway>(new Gateway(std::move(impl)));
}

Gateway::Gateway(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Gateway::~Gateway() {
    m_impl->server.stop();
    m_impl->live.shut_down_all();
    if (m_impl->listener.joinable()) m_impl->listener.join();
}

int Gateway::port() const { return m_impl->port; }

std::string Gateway::endpoint() const { return fmt::format("https://{}:{}/", m_impl->bind_host, m_impl->port); }

Counters Gateway::counters() const {
    return Counters{.connections = m_impl->connections.load(), .requests = m_impl->requests.load()};
}

void Gateway::reset_counters() {
    m_impl->connections = 0;
    m_impl->requests = 0;
}

void Gateway::set_faults(const Faults& faults) { m_impl->service.set_faults(faults); }

std::expected<std::unique_ptr<Gateway>, std::string> start_gateway(GatewayOptions options) {
    return Gateway::start(std::move(options));
}

}  // namespace larkspur::tools::cosmos_gateway

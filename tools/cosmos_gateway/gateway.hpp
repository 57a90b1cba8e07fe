// A Cosmos DB gateway of our own: serves an account read from a folder over HTTPS on loopback,
// speaking the REST subset and the SQL forms Larkspur sends, with faults injected on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace larkspur::tools::cosmos_gateway {

// The continuations of a server whose pages never end.
enum class EndlessPages {
    No,        // the continuations lead to the end
    Fresh,     // every page carries a continuation never sent before; past the results, pages are empty
    Repeated,  // every page carries the continuation it was asked with (the first page: its own start)
};

// Item-query answers made up in place of the page, about a given size, as a broken server or
// proxy may send them.
enum class BulkAnswer {
    No,
    OpenBrackets,    // 500, a body of nothing but "["
    LongMessage,     // 500, the service's error form, its message that many bytes of "é"
    EmptyObjects,    // 200, a page whose Documents are that many bytes of {} records
    EmptyArrays,     // ... of [] records
    Zeros,           // ... of 0 records
    OneDenseRecord,  // 200, a page of one record: an array of that many bytes of 0 elements
};

// An endpoint that stopped answering, as a dropped VPN leaves a kept connection: the request
// arrives, its answer never quite does.
enum class Stall {
    No,
    Trickled,  // the whole answer, headers first, one byte every `trickle_ms`
    MidBody,   // the status line, the headers (with the body's length) and half the body, then nothing
};

struct Faults {
    int throttle_first_requests = 0;              // answer this many item-query requests with 429 first
    std::int64_t retry_after_ms = 10;             // x-ms-retry-after-ms of those 429s
    int fail_page = 0;                            // 1-based page number of an item query answered 500 (0 = never)
    bool fail_page_not_json = false;              // ... or answered 200 with a body that is not JSON
    bool drop_on_fail_page = false;               // ... or the connection is closed without an answer
    BulkAnswer bulk_answer = BulkAnswer::No;      // every item query answered with it, made up ...
    std::size_t bulk_bytes = 0;                   // ... of about this size
    bool echo_escaped = false;                    // echo_authorization with JSON \u escapes (see README)
    int delay_ms = 0;                             // every answer waits this long
    bool refuse_cross_partition_distinct = true;  // 400 / x-ms-substatus 1004 unless a range id is given
    EndlessPages endless_item_pages = EndlessPages::No;   // item queries
    EndlessPages endless_range_pages = EndlessPages::No;  // partition key range lists
    std::size_t item_page_bytes = 0;  // item-query pages padded with blanks to this size (0 = as they are)
    bool endless_item_body = false;   // item-query pages stream a body that never ends
    bool echo_authorization = false;  // every request gets 401 whose message quotes its authorization header
    Stall stall = Stall::No;          // every request stalls, once `stall_after` requests were answered
    int stall_after = 0;
    int trickle_ms = 1000;
    bool refuse_ignore_case_contains = false;  // queries with CONTAINS(..., true) get 400, as from a server without it
    bool stall_fragment_queries = false;       // SELECT * queries with CONTAINS(..., true) stall (as Stall::MidBody)
    bool operator==(const Faults&) const = default;
};

struct GatewayOptions {
    std::filesystem::path data_dir{};             // <data_dir>/<database id>/<container id>.json
    std::filesystem::path cert_file{};            // server certificate (PEM)
    std::filesystem::path key_file{};             // its private key (PEM)
    std::map<std::string, std::string> tokens{};  // accepted access token -> principal id
    std::filesystem::path
        role_table{};  // when set: principals with a data role, one id per line, re-read on each request
    std::string bind_host = "127.0.0.1";
    int port = 0;  // 0 picks a free port
    Faults faults{};
};

struct Counters {
    std::uint64_t connections = 0;  // TLS connections accepted
    std::uint64_t requests = 0;     // HTTP requests received
    bool operator==(const Counters&) const = default;
};

// Listens from start() until it is destroyed.
class Gateway {
 public:
    [[nodiscard]] static std::expected<std::unique_ptr<Gateway>, std::string> start(GatewayOptions options);
    ~Gateway();
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    int port() const;
    std::string endpoint() const;  // "https://127.0.0.1:<port>/"
    Counters counters() const;
    void reset_counters();
    // Replaces the faults; the count of requests throttled so far starts again from 0.
    void set_faults(const Faults& faults);

 private:
    struct Impl;
    explicit Gateway(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

[[nodiscard]] std::expected<std::unique_ptr<Gateway>, std::string> start_gateway(GatewayOptions options);

// A throwaway CA and a server certificate for 127.0.0.1 and localhost signed by it, written into
// dir as ca.pem, server.pem and server.key. Clients trust ca.pem (SSL_CERT_FILE in tests).
struct Certificates {
    std::filesystem::path ca_file{};
    std::filesystem::path cert_file{};
    std::filesystem::path key_file{};
    bool operator==(const Certificates&) const = default;
};
[[nodiscard]] std::expected<Certificates, std::string> make_throwaway_certificates(const std::filesystem::path& dir);

}  // namespace larkspur::tools::cosmos_gateway

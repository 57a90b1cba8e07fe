// The Cosmos DB (SQL API) data-plane client over REST: one record per account holding its HTTP
// connection and credential, and free functions for listing, container lookup and item queries.
#pragma once

#include "platform/cosmos_client/credential.hpp"
#include "platform/http/http.hpp"
#include "platform/json/json.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace larkspur::platform::cosmos_client {

using json::Json;

// Throttled (429), retry-with (449) and unavailable (503) answers are retried inside a request,
// waiting what the service asks for (x-ms-retry-after-ms), within these bounds: a wait longer
// than what is left of max_total_wait is cut to it, and once that is spent no retry follows.
struct RetryPolicy {
    unsigned max_retries = 9;
    unsigned max_unavailable_retries = 3;
    std::chrono::milliseconds max_total_wait{30000};
    std::chrono::milliseconds default_wait{100};  // when the service names no wait
    bool operator==(const RetryPolicy&) const = default;
};

// One account's client; used by one task for one request at a time.
struct Client {
    std::string base_url{};  // scheme://host[:port], no path
    http::Client http{};
    DeveloperToolsCredential credential{};
    RetryPolicy retry{};
    std::chrono::milliseconds request_timeout{60000};
};

struct QueryParameter {
    std::string name{};  // "@v"
    Json value{};
    bool operator==(const QueryParameter&) const = default;
};

struct Query {
    std::string text{};
    std::vector<QueryParameter> parameters{};
    bool operator==(const Query&) const = default;
};

struct QueryOptions {
    std::optional<std::uint32_t> max_item_count{};  // the page-size hint
    bool operator==(const QueryOptions&) const = default;
};

struct ContainerProperties {
    std::string id{};
    std::vector<std::string> partition_key_paths{};
    bool operator==(const ContainerProperties&) const = default;
};

// Bounds on what one query reads, far above what any query of this program needs (at most 200
// documents or 25 values, and about one empty page per partition key range besides), so that a
// server whose pages or ranges never end cannot keep a query going.
inline constexpr std::size_t kMaxQueryPages = 10000;
inline constexpr std::size_t kMaxPartitionKeyRanges = 5000;

// A running query over a feed (databases, containers or items): the current page and where the
// next one comes from. Pages are fetched by next_item only when the current one is used up.
struct FeedPager {
    std::string path{};        // the feed's resource path, segments percent-encoded
    std::string result_key{};  // the member of a page's body that holds its records
    std::string body{};        // the encoded query
    QueryOptions options{};
    bool spans_partitions = false;  // an item query over all partitions
    std::vector<Json> page{};
    std::size_t position = 0;
    std::optional<std::string> continuation{};
    bool finished = false;
    std::size_t pages_requested = 0;
    std::set<std::string> continuations_seen{};  // in per-range mode, of the current range only
    // Set once the service refused to run the query across partitions itself: it is then run
    // once per partition key range, one range after the other.
    bool per_range = false;
    std::vector<std::string> ranges{};
    std::size_t range_index = 0;
    std::set<std::string> yielded{};  // compact texts of the items given in per-range mode
    bool operator==(const FeedPager&) const = default;
};

// A client for the account at `endpoint`; refuses an endpoint the token may not travel to.
[[nodiscard]] std::expected<Client, std::string> create_client(const http::Url& endpoint,
                                                               DeveloperToolsCredential credential);

// Resolves a container's metadata; fails when it does not exist or access is refused.
[[nodiscard]] std::expected<ContainerProperties, std::string> read_container(Client& client, std::string_view database,
                                                                             std::string_view container);

// Query starts make no request; they fail only when the query cannot be encoded.
[[nodiscard]] std::expected<FeedPager, std::string> query_databases(const Query& query);
[[nodiscard]] std::expected<FeedPager, std::string> query_containers(std::string_view database, const Query& query);
[[nodiscard]] std::expected<FeedPager, std::string> query_items(std::string_view database, std::string_view container,
                                                                const Query& query, const QueryOptions& options);

// The next record of the feed, none at its end, or the error of the page request that failed.
[[nodiscard]] std::expected<std::optional<Json>, std::string> next_item(Client& client, FeedPager& pager);

}  // namespace larkspur::platform::cosmos_client

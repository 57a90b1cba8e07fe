// Container lookup and the feeds of databases, containers and items, read page by page, with the
// per-partition-range fallback for queries the service will not run across partitions itself.
#include "platform/cosmos_client/cosmos_client.hpp"

#include "platform/cosmos_client/page_records.hpp"
#include "platform/cosmos_client/requests.hpp"
#include "platform/text/text.hpp"

#include <set>

namespace larkspur::platform::cosmos_client {
namespace {

constexpr std::string_view kCrossPartitionRefused = "1004";

bool is_valid_utf8(std::string_view text) { return text::to_valid_utf8(text) == text; }

bool strings_are_valid_utf8(const Json& value) {
    if (value.is_string()) {
        return is_valid_utf8(value.get_ref<const std::string&>());
    }
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            if (!is_valid_utf8(key) || !strings_are_valid_utf8(member)) {
                return false;
            }
        }
    }
    if (value.is_array()) {
        for (const auto& element : value) {
            if (!strings_are_valid_utf8(element)) {
                return false;
            }
        }
    }
    return true;
}

std::expected<std::string, std::string> encode_query(const Query& query) {
    Json parameters = Json::array();
    for (const auto& parameter : query.parameters) {
        parameters.push_back({{"name", parameter.name}, {"value", parameter.value}});
    }
    Json body = {{"query", query.text}, {"parameters", parameters}};
    if (!strings_are_valid_utf8(body)) {
        return std::unexpected(std::string("the query cannot be encoded: it holds text that is not valid UTF-8"));
    }
    return json::write_compact(body);
}

std::string container_path(std::string_view database, std::string_view container) {
    return "/dbs/" + percent_encode(database) + "/colls/" + percent_encode(container);
}

std::expected<FeedPager, std::string> start_feed(std::string path, std::string result_key, const Query& query) {
    auto body = encode_query(query);
    if (!body) {
        return std::unexpected(body.error());
    }
    return FeedPager{.path = std::move(path), .result_key = std::move(result_key), .body = std::move(*body)};
}

std::optional<std::string> continuation_of(const http::Response& response) {
    auto header = http::find_header(response.headers, "x-ms-continuation");
    if (!header || header->empty()) {
        return std::nullopt;
    }
    return std::string(*header);
}

std::expected<std::vector<std::string>, std::string> partition_key_ranges(Client& client, const std::string& path) {
    std::vector<std::string> ids;
    std::optional<std::string> continuation;
    std::set<std::string> continuations_seen;
    std::size_t pages = 0;
    do {
        if (pages++ == kMaxQueryPages) {
            return std::unexpected("the partition key ranges did not end within " + std::to_string(kMaxQueryPages) +
                                   " pages");
        }
        std::vector<http::Header> headers;
        if (continuation) {
            headers.push_back({"x-ms-continuation", *continuation});
        }
        auto response = send_request(client, http::Method::Get, path + "/pkranges", std::move(headers), {});
        if (!response) {
            return std::unexpected(response.error());
        }
        if (!is_success(*response)) {
            return std::unexpected(status_error(*response));
        }
        auto records = page_records(*response, "PartitionKeyRanges", std::nullopt);
        if (!records) {
            return std::unexpected(records.error());
        }
        for (const auto& record : *records) {
            if (!record.is_object() || !record.contains("id") || !record["id"].is_string()) {
                return std::unexpected(std::string("a partition key range without an id"));
            }
            if (ids.size() == kMaxPartitionKeyRanges) {
                return std::unexpected("the container has more than " + std::to_string(kMaxPartitionKeyRanges) +
                                       " partition key ranges");
            }
            ids.push_back(record["id"].get<std::string>());
        }
        continuation = continuation_of(*response);
        if (continuation && !continuations_seen.insert(*continuation).second) {
            return std::unexpected(std::string("the service repeated a continuation of the partition key ranges"));
        }
    } while (continuation);
    return ids;
}

bool is_cross_partition_refusal(const http::Response& response) {
    return response.status == 400 && http::find_header(response.headers, "x-ms-substatus") == kCrossPartitionRefused;
}

// Fetches the feed's next page into pager.page, or switches it to per-range reading.
std::expected<void, std::string> fetch_page(Client& client, FeedPager& pager) {
    if (pager.pages_requested++ == kMaxQueryPages) {
        return std::unexpected("the query did not end within " + std::to_string(kMaxQueryPages) + " pages");
    }
    std::vector<http::Header> headers = {
        {"x-ms-documentdb-isquery", "True"},
        {"Content-Type", "application/query+json"},
    };
    if (pager.spans_partitions) {
        headers.push_back({"x-ms-documentdb-query-enablecrosspartition", "True"});
    }
    if (pager.options.max_item_count) {
        headers.push_back({"x-ms-max-item-count", std::to_string(*pager.options.max_item_count)});
    }
    if (pager.continuation) {
        headers.push_back({"x-ms-continuation", *pager.continuation});
    }
    if (pager.per_range) {
        headers.push_back({"x-ms-documentdb-partitionkeyrangeid", pager.ranges[pager.range_index]});
    }
    auto response = send_request(client, http::Method::Post, pager.path, std::move(headers), pager.body);
    if (!response) {
        return std::unexpected(response.error());
    }
    if (pager.spans_partitions && !pager.per_range && is_cross_partition_refusal(*response)) {
        // The feed path ends in "/docs"; the ranges belong to the container above it.
        auto ranges = partition_key_ranges(client, pager.path.substr(0, pager.path.size() - 5));
        if (!ranges) {
            return std::unexpected(ranges.error());
        }
        pager.per_range = true;
        pager.ranges = std::move(*ranges);
        pager.range_index = 0;
        pager.continuation.reset();
        pager.continuations_seen.clear();
        pager.finished = pager.ranges.empty();
        return {};
    }
    if (!is_success(*response)) {
        return std::unexpected(status_error(*response));
    }
    auto records = page_records(*response, pager.result_key, pager.options.max_item_count);
    if (!records) {
        return std::unexpected(records.error());
    }
    pager.continuation = continuation_of(*response);
    // A server that sends a continuation again would have the query go round for ever.
    if (pager.continuation && !pager.continuations_seen.insert(*pager.continuation).second) {
        return std::unexpected(std::string("the service repeated a continuation of the query"));
    }
    pager.page = std::move(*records);
    pager.position = 0;
    if (!pager.continuation) {
        if (pager.per_range && pager.range_index + 1 < pager.ranges.size()) {
            ++pager.range_index;
            pager.continuations_seen.clear();
        } else {
            pager.finished = true;
        }
    }
    return {};
}

}  // namespace

std::expected<Client, std::string> create_client(const http::Url& endpoint, DeveloperToolsCredential credential) {
    if (auto allowed = http::check_transport(endpoint); !allowed) {
        return std::unexpected(allowed.error());
    }
    std::string base_url = endpoint.scheme + "://" + endpoint.host;
    if (!endpoint.port.empty()) {
        base_url += ":" + endpoint.port;
    }
    return Client{.base_url = std::move(base_url), .credential = std::move(credential)};
}

std::expected<ContainerProperties, std::string> read_container(Client& client, std::string_view database,
                                                               std::string_view container) {
    auto response = send_request(client, http::Method::Get, container_path(database, container), {}, {});
    if (!response) {
        return std::unexpected(response.error());
    }
    if (!is_success(*response)) {
        return std::unexpected(status_error(*response));
    }
    auto body = response_json(*response);
    if (!body) {
        return std::unexpected(body.error());
    }
    if (!body->is_object() || !body->contains("id") || !(*body)["id"].is_string()) {
        return std::unexpected(std::string("the container's metadata has no id"));
    }
    ContainerProperties properties{.id = (*body)["id"].get<std::string>()};
    auto key = body->find("partitionKey");
    if (key != body->end() && key->is_object() && key->contains("paths") && (*key)["paths"].is_array()) {
        for (const auto& path : (*key)["paths"]) {
            if (path.is_string()) {
                properties.partition_key_paths.push_back(path.get<std::string>());
            }
        }
    }
    return properties;
}

std::expected<FeedPager, std::string> query_databases(const Query& query) {
    return start_feed("/dbs", "Databases", query);
}

std::expected<FeedPager, std::string> query_containers(std::string_view database, const Query& query) {
    return start_feed("/dbs/" + percent_encode(database) + "/colls", "DocumentCollections", query);
}

std::expected<FeedPager, std::string> query_items(std::string_view database, std::string_view container,
                                                  const Query& query, const QueryOptions& options) {
    auto pager = start_feed(container_path(database, container) + "/docs", "Documents", query);
    if (pager) {
        pager->options = options;
        pager->spans_partitions = true;
    }
    return pager;
}

std::expected<std::optional<Json>, std::string> next_item(Client& client, FeedPager& pager) {
    while (true) {
        while (pager.position < pager.page.size()) {
            Json item = std::move(pager.page[pager.position++]);
            // Ranges are read one after another; the one query this program sends that the
            // service refuses across partitions is a DISTINCT one, so a value given by an
            // earlier range is not given again.
            if (pager.per_range && !pager.yielded.insert(json::write_compact(item)).second) {
                continue;
            }
            return item;
        }
        if (pager.finished) {
            return std::optional<Json>();
        }
        if (auto fetched = fetch_page(client, pager); !fetched) {
            pager.finished = true;
            pager.page.clear();
            return std::unexpected(fetched.error());
        }
    }
}

}  // namespace larkspur::platform::cosmos_client

// Item queries over one container: partition range selection, the refusals of what the service
// will not run across ranges (any query without x-ms-documentdb-query-enablecrosspartition, and
// DISTINCT), paging, and the faults a test asks for (throttling, a failing page, a dropped link,
// pages that never end, oversized, endless and made-up bodies, a refused or stalled fragment
// search).
#include <algorithm>
#include <cctype>
#include <charconv>

#include <fmt/format.h>

#include "tools/cosmos_gateway/service.hpp"

namespace larkspur::tools::cosmos_gateway {
namespace {

// DISTINCT across ranges: what a range adds to the values of the ranges visited before it.
std::vector<nlohmann::json> distinct_across(const Query& query, const Parameters& parameters,
                                            const Container& container, const std::vector<std::size_t>& visited,
                                            std::size_t range) {
    std::vector<nlohmann::json> earlier;
    for (std::size_t index : visited) {
        auto values = evaluate(query, parameters, container.ranges[index]);
        if (index == range) {
            std::erase_if(values, [&](const nlohmann::json& value) {
                return std::ranges::any_of(earlier,
                                           [&](const nlohmann::json& seen) { return cosmos_equal(seen, value); });
            });
            return values;
        }
        earlier.insert(earlier.end(), values.begin(), values.end());
    }
    return {};
}

// The service reads its boolean headers in any letter case.
bool is_true(const std::optional<std::string>& header) {
    return header && std::ranges::equal(*header, std::string_view("true"),
                                        [](unsigned char a, unsigned char b) { return std::tolower(a) == b; });
}

// The documents of one range whose partition key value is `key`.
std::vector<nlohmann::json> with_key(const std::vector<nlohmann::json>& documents, const std::string& path,
                                     const nlohmann::json& key) {
    std::vector<nlohmann::json> kept;
    for (const auto& document : documents) {
        const nlohmann::json* value = partition_key_value(document, path);
        if (value != nullptr && cosmos_equal(*value, key)) kept.push_back(document);
    }
    return kept;
}

// `item` `count` times, joined by commas.
std::string repeated(std::string_view item, std::size_t count) {
    std::string items;
    items.reserve(count * (item.size() + 1));
    for (std::size_t i = 0; i < count; ++i) items.append(i == 0 ? "" : ",").append(item);
    return items;
}

ServiceAnswer made_up_answer(BulkAnswer kind, std::size_t bytes) {
    auto page = [](const std::string& records) {
        return ServiceAnswer{.status = 200, .body = R"({"_rid":"bulk","Documents":[)" + records + "]}"};
    };
    switch (kind) {
    case BulkAnswer::OpenBrackets:
        return ServiceAnswer{.status = 500, .body = std::string(bytes, '[')};
    case BulkAnswer::LongMessage: {
        std::string message;
        message.reserve(bytes + 2);
        while (message.size() < bytes) message += "é";
        return ServiceAnswer{.status = 500, .body = R"({"code":"InternalServerError","message":")" + message + R"("})"};
    }
    case BulkAnswer::EmptyObjects:
        return page(repeated("{}", bytes / 3));
    case BulkAnswer::EmptyArrays:
        return page(repeated("[]", bytes / 3));
    case BulkAnswer::Zeros:
        return page(repeated("0", bytes / 2));
    case BulkAnswer::OneDenseRecord:
        return page(std::string(1, '[').append(repeated("0", bytes / 2)).append(1, ']'));
    case BulkAnswer::No:
        break;
    }
    return {};
}

// Where the CONTAINS call starts in the query text, and its end (the fragment forms end with it).
std::pair<std::size_t, std::size_t> contains_location(const std::string& body) {
    const auto parsed = nlohmann::json::parse(body, nullptr, false);
    const std::string text = parsed.value("query", std::string());
    const auto call = std::ranges::search(text, std::string_view("contains"), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    return {static_cast<std::size_t>(call.begin() - text.begin()), text.size()};
}

}  // namespace

// The refusal of a server that knows CONTAINS with two arguments only, in the service's form: the
// message holds the query compiler's errors as JSON text, members in the service's order.
ServiceAnswer Service::refuse_ignore_case_contains(const ServiceRequest& request) const {
    const auto [start, end] = contains_location(request.body);
    const nlohmann::ordered_json errors = {{"errors",
                                            {{{"severity", "Error"},
                                              {"location", {{"start", start}, {"end", end}}},
                                              {"code", "SC2050"},
                                              {"message", "The CONTAINS function requires 2 argument(s)."}}}}};
    return error(400, "BadRequest",
                 fmt::format("Message: {}\r\nActivityId: 6c1e3a5d-0000-4000-8000-000000000000, "
                             "Microsoft.Azure.Documents.Common/2.14.0",
                             errors.dump()));
}

ServiceAnswer Service::query_items(const ServiceRequest& request, const Container& container) {
    Faults faults;
    bool throttle = false;
    {
        std::lock_guard lock(m_mutex);
        faults = m_faults;
        throttle = m_throttled < m_faults.throttle_first_requests;
        if (throttle) ++m_throttled;
    }
    if (throttle) {
        auto refused = error(429, "TooManyRequests",
                             "Request rate is large. More Request Units may be needed, so no changes were made. "
                             "Please retry this request later. Learn more: http://aka.ms/cosmosdb-error-429",
                             "3200");
        refused.headers.emplace_back("x-ms-retry-after-ms", std::to_string(faults.retry_after_ms));
        return refused;
    }

    if (faults.bulk_answer != BulkAnswer::No) return made_up_answer(faults.bulk_answer, faults.bulk_bytes);

    auto query = read_query(request);
    if (!query) return query.error();
    const bool fragment = query->query.filter == Filter::Fragment;
    if (fragment && faults.refuse_ignore_case_contains) return refuse_ignore_case_contains(request);
    auto paging = read_paging(request);
    if (!paging) return paging.error();

    // x-ms-documentdb-partitionkey: ["value"] scopes the query to the documents of that value.
    std::optional<nlohmann::json> key;
    if (auto header = request.header("x-ms-documentdb-partitionkey")) {
        auto value = nlohmann::json::parse(*header, nullptr, false);
        if (!value.is_array() || value.size() != 1)
            return error(400, "BadRequest", fmt::format("The partition key {} is invalid.", *header));
        key = value[0];
    }

    std::vector<std::size_t> visited;
    if (auto range_id = request.header("x-ms-documentdb-partitionkeyrangeid")) {
        std::size_t range = 0;
        auto [end, failure] = std::from_chars(range_id->data(), range_id->data() + range_id->size(), range);
        if (failure != std::errc() || end != range_id->data() + range_id->size() || range >= container.ranges.size())
            return error(400, "BadRequest", fmt::format("Partition key range {} does not exist.", *range_id));
        visited.push_back(range);
    } else if (key) {
        visited.push_back(partition_range_of_key(&*key, container.ranges.size()));
    } else {
        for (std::size_t i = 0; i < container.ranges.size(); ++i) visited.push_back(i);
        if (container.ranges.size() > 1 && !is_true(request.header("x-ms-documentdb-query-enablecrosspartition"))) {
            return error(400, "BadRequest",
                         "Cross partition query is required but disabled. Please set "
                         "x-ms-documentdb-query-enablecrosspartition to true, specify x-ms-documentdb-partitionkey, "
                         "or revise your query to avoid this exception.");
        }
        if (query->query.distinct_value && container.ranges.size() > 1 && faults.refuse_cross_partition_distinct) {
            return error(
                400, "BadRequest",
                "The provided cross partition query can not be directly served by the gateway. This is a first "
                "chance (internal) exception that all newer clients will know how to handle gracefully. This "
                "exception is traced, but unless you see it bubble up as an exception (which only happens on older "
                "SDK clients), then you can safely ignore this message.",
                "1004");
        }
    }

    const PagePosition start = paging->start.value_or(PagePosition{.range = visited.front()});
    if (std::ranges::find(visited, start.range) == visited.end())
        return error(400, "BadRequest", "Invalid continuation token");

    if (faults.fail_page > 0 && start.page == static_cast<std::size_t>(faults.fail_page)) {
        if (faults.drop_on_fail_page) return ServiceAnswer{.delivery = Delivery::DropConnection};
        if (faults.fail_page_not_json) return ServiceAnswer{.status = 200, .body = "<html>this is not JSON"};
        return error(500, "InternalServerError", "An unknown error occurred while processing this request.");
    }

    auto results_of = [&](std::size_t range) {
        if (query->query.distinct_value && visited.size() > 1)
            return distinct_across(query->query, query->parameters, container, visited, range);
        if (key)
            return evaluate(query->query, query->parameters,
                            with_key(container.ranges[range], container.partition_key, *key));
        return evaluate(query->query, query->parameters, container.ranges[range]);
    };
    auto page = read_page(visited, results_of, start, paging->page_size);
    page.continuation = continuation_under(faults.endless_item_pages, start, page);
    auto result =
        answer(200, {{"_rid", container.record["_rid"]}, {"Documents", page.items}, {"_count", page.items.size()}});
    splice_document_texts(result.body, container.document_texts);
    result.headers.emplace_back("x-ms-item-count", std::to_string(page.items.size()));
    if (page.continuation) result.headers.emplace_back("x-ms-continuation", continuation_text(*page.continuation));
    // Blanks after the page keep it valid JSON, however large.
    if (result.body.size() < faults.item_page_bytes) result.body.resize(faults.item_page_bytes, ' ');
    if (fragment && !query->query.distinct_value && faults.stall_fragment_queries)
        result.delivery = Delivery::StalledMidBody;
    if (faults.endless_item_body) {
        // The page's closing brace never comes: the body goes on with more documents.
        result.body = fmt::format(R"({{"_rid":{},"Documents":[)", nlohmann::json(container.record["_rid"]).dump());
        result.delivery = Delivery::EndlessBody;
    }
    return result;
}

}  // namespace larkspur::tools::cosmos_gateway

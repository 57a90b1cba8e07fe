// Checks that every request carries the service's headers and a known token of a principal with
// a data role, then answers the metadata requests: databases, containers, partition key ranges.
#include "tools/cosmos_gateway/service.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <fstream>
#include <limits>
#include <set>
#include <thread>

#include <fmt/format.h>

namespace larkspur::tools::cosmos_gateway {
namespace {

std::string percent_decoded(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::string percent_encoded(std::string_view text) {
    std::string encoded;
    for (unsigned char c : text) {
        if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += fmt::format("%{:02X}", c);
        }
    }
    return encoded;
}

// The 401 of echo_authorization with JSON escapes that the service's writer never makes: the
// encoded header's percent signs as \u0025, and every letter and digit of the decoded one as a
// \u escape, in upper and lower case by turns.
ServiceAnswer escaped_echo(std::string_view decoded) {
    std::string message = "The input authorization token can't serve the request. Received: ";
    for (char c : percent_encoded(decoded)) message += c == '%' ? std::string("\\u0025") : std::string(1, c);
    message += " (decoded: ";
    bool upper = false;
    for (unsigned char c : decoded) {
        if (std::isalnum(c) != 0) {
            message += upper ? fmt::format("\\u{:04X}", c) : fmt::format("\\u{:04x}", c);
            upper = !upper;
        } else if (c == '"' || c == '\\') {
            message += fmt::format("\\{}", static_cast<char>(c));
        } else {
            message += static_cast<char>(c);
        }
    }
    message += ").";
    return ServiceAnswer{.status = 401, .body = R"({"code":"Unauthorized","message":")" + message + "\"}"};
}

std::string trimmed(std::string_view text) {
    auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Read afresh on every request, so that a role assignment made while the gateway runs counts at once.
std::set<std::string> principals_with_role(const std::filesystem::path& role_table) {
    std::set<std::string> principals;
    std::ifstream in(role_table);
    for (std::string line; std::getline(in, line);) {
        auto id = trimmed(line);
        if (!id.empty()) principals.insert(id);
    }
    return principals;
}

std::vector<std::string> path_segments(std::string_view path) {
    std::vector<std::string> segments;
    if (path.starts_with('/')) path.remove_prefix(1);
    while (!path.empty()) {
        auto slash = path.find('/');
        segments.emplace_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
        if (path.empty()) segments.emplace_back();
    }
    return segments;
}

nlohmann::json range_record(const Container& container, std::size_t index) {
    const std::size_t count = container.ranges.size();
    auto boundary = [count](std::size_t i) -> std::string {
        if (i == 0) return "";
        if (i == count) return "FF";
        return fmt::format("{:08X}", (std::uint64_t{i} << 32) / count);
    };
    const std::string rid = container.record["_rid"].get<std::string>();
    return {
        {"id", std::to_string(index)},
        {"_rid", rid},
        {"_self", container.record["_self"].get<std::string>() + "pkranges/" + std::to_string(index) + "/"},
        {"_etag", fmt::format("\"pkrange-{}\"", index)},
        {"_ts", kDefaultTimestamp},
        {"minInclusive", boundary(index)},
        {"maxExclusive", boundary(index + 1)},
        {"ridPrefix", index},
        {"throughputFraction", 1.0 / static_cast<double>(count)},
        {"status", "online"},
        {"parents", nlohmann::json::array()},
    };
}

}  // namespace

std::optional<PagePosition> continuation_under(EndlessPages endless, const PagePosition& start, const Page& page) {
    switch (endless) {
    case EndlessPages::No:
        return page.continuation;
    case EndlessPages::Fresh:
        if (page.continuation) return page.continuation;
        // Past the last result every page is empty and names the next page number.
        return PagePosition{.range = start.range, .next = start.next + page.items.size(), .page = start.page + 1};
    case EndlessPages::Repeated:
        return start;
    }
    return page.continuation;
}

std::optional<std::string> ServiceRequest::header(const std::string& lower_case_name) const {
    auto it = headers.find(lower_case_name);
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

Service::Service(Account account, std::map<std::string, std::string> tokens, std::filesystem::path role_table,
                 Faults faults)
    : m_account(std::move(account)),
      m_tokens(std::move(tokens)),
      m_role_table(std::move(role_table)),
      m_faults(faults) {}

void Service::set_faults(const Faults& faults) {
    std::lock_guard lock(m_mutex);
    m_faults = faults;
    m_throttled = 0;
    m_answered = 0;
}

Faults Service::faults() const {
    std::lock_guard lock(m_mutex);
    return m_faults;
}

ServiceAnswer Service::answer(int status, const nlohmann::json& body) const {
    const auto activity = m_activity.fetch_add(1) + 1;
    return ServiceAnswer{
        .status = status,
        .headers = {{"x-ms-activity-id", fmt::format("6c1e3a5d-0000-4000-8000-{:012x}", activity)},
                    {"x-ms-request-charge", "1"}},
        .body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
    };
}

ServiceAnswer Service::error(int status, const std::string& code, const std::string& message,
                             const std::string& substatus) const {
    auto result = answer(status, {{"code", code}, {"message", message}});
    if (!substatus.empty()) result.headers.emplace_back("x-ms-substatus", substatus);
    return result;
}

ServiceAnswer Service::handle(const ServiceRequest& request) {
    ServiceAnswer answer = respond(request);
    std::lock_guard lock(m_mutex);
    if (m_faults.stall != Stall::No && m_answered++ >= m_faults.stall_after) {
        answer.delivery = m_faults.stall == Stall::Trickled ? Delivery::Trickled : Delivery::StalledMidBody;
        answer.pause = std::chrono::milliseconds(m_faults.trickle_ms);
    }
    return answer;
}

ServiceAnswer Service::respond(const ServiceRequest& request) {
    if (int delay = faults().delay_ms; delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    for (const char* required : {"x-ms-version", "x-ms-date"}) {
        if (!request.header(required))
            return error(400, "BadRequest", fmt::format("The request is missing the required header {}.", required));
    }
    if (auto refused = refuse_unauthorized(request)) return *refused;
    return route(request, path_segments(request.path));
}

std::optional<ServiceAnswer> Service::refuse_unauthorized(const ServiceRequest& request) const {
    auto authorization = request.header("authorization");
    if (!authorization)
        return error(401, "Unauthorized",
                     "Required Header authorization is missing. Ensure a valid Authorization token is passed.");
    const std::string decoded = percent_decoded(*authorization);
    // httplib hands header values over decoded already; the encoded form is the one that was sent.
    if (faults().echo_authorization && faults().echo_escaped) return escaped_echo(decoded);
    if (faults().echo_authorization)
        return error(401, "Unauthorized",
                     fmt::format("The input authorization token can't serve the request. Received: {} (decoded: {}).",
                                 percent_encoded(decoded), decoded));
    // Otherwise the token itself never goes into an answer.
    static constexpr std::string_view kPrefix = "type=aad&ver=1.0&sig=";
    auto principal = decoded.starts_with(kPrefix) ? m_tokens.find(decoded.substr(kPrefix.size())) : m_tokens.end();
    if (principal == m_tokens.end())
        return error(401, "Unauthorized",
                     "The input authorization token can't serve the request. The wrong key is being used or the "
                     "expected payload is not built as per the protocol.");
    if (!m_role_table.empty() && !principals_with_role(m_role_table).contains(principal->second)) {
        return error(403, "Forbidden",
                     fmt::format("Request blocked by Auth {} : Request is blocked because principal [{}] does not have "
                                 "required RBAC permissions to perform action "
                                 "[Microsoft.DocumentDB/databaseAccounts/readMetadata] on resource [/]. Learn more: "
                                 "https://aka.ms/cosmos-native-rbac.",
                                 m_account.name, principal->second),
                     "5301");
    }
    return std::nullopt;
}

ServiceAnswer Service::route(const ServiceRequest& request, const std::vector<std::string>& segments) {
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    auto not_found = [&] {
        return error(404, "NotFound", fmt::format("Resource Not Found: {} {}", request.method, request.path));
    };
    if (segments.empty() || segments[0] != "dbs") return not_found();
    if (segments.size() == 1 && (get || post)) {
        std::vector<nlohmann::json> records;
        for (const auto& database : m_account.databases) records.push_back(database.record);
        return list(request, records, "Databases", "");
    }
    const Database* database = segments.size() >= 3 ? find_database(m_account, segments[1]) : nullptr;
    if (segments.size() < 3 || segments[2] != "colls") return not_found();
    if (database == nullptr) return not_found();
    if (segments.size() == 3 && (get || post)) {
        std::vector<nlohmann::json> records;
        for (const auto& container : database->containers) records.push_back(container.record);
        return list(request, records, "DocumentCollections", database->record["_rid"].get<std::string>());
    }
    const Container* container = find_container(*database, segments[3]);
    if (container == nullptr) return not_found();
    if (segments.size() == 4 && get) return answer(200, container->record);
    if (segments.size() == 5 && segments[4] == "pkranges" && get) return partition_key_ranges(request, *container);
    if (segments.size() == 5 && segments[4] == "docs" && post) return query_items(request, *container);
    return not_found();
}

// All ranges in one answer; under the fault of endless pages, every answer holds them all again.
ServiceAnswer Service::partition_key_ranges(const ServiceRequest& request, const Container& container) {
    const EndlessPages endless = faults().endless_range_pages;
    PagePosition start;
    if (auto token = request.header("x-ms-continuation"); token && !token->empty() && endless != EndlessPages::No) {
        auto position = parse_continuation(*token);
        if (!position) return error(400, "BadRequest", position.error());
        start = *position;
    }
    Page page;
    for (std::size_t i = 0; i < container.ranges.size(); ++i) page.items.push_back(range_record(container, i));
    auto result = answer(
        200, {{"_rid", container.record["_rid"]}, {"PartitionKeyRanges", page.items}, {"_count", page.items.size()}});
    if (auto continuation = continuation_under(endless, start, page))
        result.headers.emplace_back("x-ms-continuation", continuation_text(*continuation));
    return result;
}

// A listing is read with GET or queried with POST "SELECT * FROM <alias>", and paged like a query.
ServiceAnswer Service::list(const ServiceRequest& request, const std::vector<nlohmann::json>& records,
                            const std::string& key, const std::string& rid) {
    if (request.method == "POST") {
        auto query = read_query(request);
        if (!query) return query.error();
        if (query->query.filter != Filter::None || query->query.distinct_value)
            return error(400, "BadRequest", "Syntax error: a listing is queried only with SELECT * FROM <alias>.");
    }
    auto paging = read_paging(request);
    if (!paging) return paging.error();
    const PagePosition start = paging->start.value_or(PagePosition{});
    if (start.range != 0) return error(400, "BadRequest", "Invalid continuation token");
    auto page = read_page(
        {0}, [&](std::size_t) { return records; }, start, paging->page_size);
    auto result = answer(200, {{"_rid", rid}, {key, page.items}, {"_count", page.items.size()}});
    result.headers.emplace_back("x-ms-item-count", std::to_string(page.items.size()));
    if (page.continuation) result.headers.emplace_back("x-ms-continuation", continuation_text(*page.continuation));
    return result;
}

std::expected<Service::QueryRequest, ServiceAnswer> Service::read_query(const ServiceRequest& request) const {
    auto is_query = request.header("x-ms-documentdb-isquery");
    std::string flag = is_query.value_or("");
    std::ranges::transform(flag, flag.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (flag != "true")
        return std::unexpected(error(
            400, "BadRequest", "Only queries are served: a POST needs the header x-ms-documentdb-isquery: True."));
    if (!request.header("content-type").value_or("").starts_with("application/query+json"))
        return std::unexpected(error(400, "BadRequest", "A query needs Content-Type: application/query+json."));

    auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("query") || !body["query"].is_string())
        return std::unexpected(
            error(400, "BadRequest", "The query body must be a JSON object with the text \"query\"."));
    QueryRequest result;
    if (auto parameters = body.find("parameters"); parameters != body.end()) {
        if (!parameters->is_array())
            return std::unexpected(error(400, "BadRequest", "\"parameters\" must be an array."));
        for (const auto& parameter : *parameters) {
            if (!parameter.is_object() || !parameter.contains("name") || !parameter["name"].is_string() ||
                !parameter.contains("value"))
                return std::unexpected(error(400, "BadRequest", "Each parameter needs a \"name\" and a \"value\"."));
            result.parameters[parameter["name"].get<std::string>()] = parameter["value"];
        }
    }
    auto query = parse_query(body["query"].get<std::string>());
    if (!query) return std::unexpected(error(400, "BadRequest", query.error()));
    result.query = std::move(*query);
    if (auto checked = check_parameters(result.query, result.parameters); !checked)
        return std::unexpected(error(400, "BadRequest", checked.error()));
    return result;
}

std::expected<Service::PageRequest, ServiceAnswer> Service::read_paging(const ServiceRequest& request) const {
    PageRequest result;
    if (auto count = request.header("x-ms-max-item-count")) {
        long long value = 0;
        auto [end, failure] = std::from_chars(count->data(), count->data() + count->size(), value);
        if (failure != std::errc() || end != count->data() + count->size() || value == 0 || value < -1)
            return std::unexpected(error(400, "BadRequest", "Invalid value for the header x-ms-max-item-count."));
        // -1 lets the service choose; it sends everything that is left of the range.
        result.page_size = value == -1 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(value);
    }
    if (auto token = request.header("x-ms-continuation"); token && !token->empty()) {
        auto position = parse_continuation(*token);
        if (!position) return std::unexpected(error(400, "BadRequest", position.error()));
        result.start = *position;
    }
    return result;
}

}  // namespace larkspur::tools::cosmos_gateway

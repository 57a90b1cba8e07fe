// Fetching and reading the release feed.
#include "update_check/feed.hpp"

#include "platform/http/http.hpp"
#include "platform/json/record.hpp"
#include "platform/text/text.hpp"
#include "update_check/version.hpp"

#include <chrono>
#include <cstddef>
#include <type_traits>

namespace larkspur::update_check {

// Found by the record reader beside the record type.
const platform::json::RecordRules<LatestJson>& record_rules(std::type_identity<LatestJson>) {
    static const platform::json::RecordRules<LatestJson> rules{
        "LatestJson",
        {
            platform::json::required<&LatestJson::version>("version"),
            platform::json::required<&LatestJson::tag>("tag"),
        }};
    return rules;
}

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kFeedPath = "/downloads/larkspur/latest/latest.json";
constexpr std::string_view kDownloadPagePath = "/en/apps";
constexpr std::chrono::milliseconds kFeedTimeout = 5s;
// The feed is two short texts; a larger answer is no feed and is not read on.
constexpr std::size_t kMaxFeedBytes = std::size_t{64} << 10;
// A release's version is a few numbers and perhaps a suffix: a longer text is not one, and the
// banner would show it whole.
constexpr std::size_t kMaxVersionBytes = 64;

std::string https_url(std::string_view host, std::string_view path) {
    std::string url = "https://";
    url += host;
    url += path;
    return url;
}

}  // namespace

std::expected<LatestJson, std::string> read_latest_json(std::string_view text) {
    return platform::json::read_record<LatestJson>(text);
}

std::optional<UpdateInfo> fetch_update(std::string_view release_host) {
    platform::http::Client client;
    const auto response = client.send({
        .method = platform::http::Method::Get,
        .url = https_url(release_host, kFeedPath),
        .timeout = kFeedTimeout,
        .max_response_bytes = kMaxFeedBytes,
    });
    // The status is not looked at: an error page simply fails to read as a feed.
    if (!response) return std::nullopt;
    const auto feed = read_latest_json(platform::text::to_valid_utf8(response->body));
    if (!feed || feed->version.size() > kMaxVersionBytes || !is_newer(feed->version, kVersion)) return std::nullopt;
    return UpdateInfo{
        .version = feed->version,
        .tag = feed->tag,
        .link = https_url(release_host, kDownloadPagePath),
    };
}

}  // namespace larkspur::update_check

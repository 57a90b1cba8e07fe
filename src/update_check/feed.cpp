// Fetching and reading the release feed.
#include "update_check/feed.hpp"

#include "platform/http/http.hpp"
#include "platform/text/text.hpp"
#include "update_check/version.hpp"

#include <chrono>

namespace larkspur::update_check {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kFeedPath = "/downloads/larkspur/latest/latest.json";
constexpr std::string_view kDownloadPagePath = "/en/apps";
constexpr std::chrono::milliseconds kFeedTimeout = 5s;

std::string https_url(std::string_view host, std::string_view path) {
    std::string url = "https://";
    url += host;
    url += path;
    return url;
}

}  // namespace

std::optional<UpdateInfo> fetch_update(std::string_view release_host) {
    platform::http::Client client;
    const auto response = client.send({
        .method = platform::http::Method::Get,
        .url = https_url(release_host, kFeedPath),
        .timeout = kFeedTimeout,
    });
    // The status is not looked at: an error page simply fails to read as a feed.
    if (!response) return std::nullopt;
    const auto feed = read_latest_json(platform::text::to_valid_utf8(response->body));
    if (!feed || !is_newer(feed->version, kVersion)) return std::nullopt;
    return UpdateInfo{
        .version = feed->version,
        .tag = feed->tag,
        .link = https_url(release_host, kDownloadPagePath),
    };
}

}  // namespace larkspur::update_check

// The release feed: its document, reading it, and fetching it to learn of a newer release.
#pragma once

#include "larkspur_version.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace larkspur::update_check {

// The feed document: an object with both members, or an array of the two texts in this order.
struct LatestJson {
    std::string version;
    std::string tag;
    bool operator==(const LatestJson&) const = default;
};

// What a window's update banner shows.
struct UpdateInfo {
    std::string version;  // as the feed gives it
    std::string tag;
    std::string link;  // the release server's download page
    bool operator==(const UpdateInfo&) const = default;
};

// Only white space may follow the document.
[[nodiscard]] std::expected<LatestJson, std::string> read_latest_json(std::string_view text);

// GETs https://<release_host>/downloads/larkspur/latest/latest.json (5 s for the whole request)
// and reads its body whatever the status. Gives an UpdateInfo only when the feed names a version
// newer than the running one; every failure gives none, silently, an answer of more than 64 KiB
// and a version of more than 64 bytes among them. Blocks for the request.
[[nodiscard]] std::optional<UpdateInfo> fetch_update(std::string_view release_host = kReleaseHost);

}  // namespace larkspur::update_check

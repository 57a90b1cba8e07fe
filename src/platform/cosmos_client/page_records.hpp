// The records of one page of a feed, with the page's size in values checked before any of it is
// built: a generic value costs tens of bytes for each byte of "{}," it is read from.
#pragma once

#include "platform/http/http.hpp"
#include "platform/json/json.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace larkspur::platform::cosmos_client {

// The most values (objects, arrays, members and elements) a page may hold. The service ends a
// page at about 4 MB, which holds at most about half as many; a page at this bound costs about
// 200 MB once built.
inline constexpr std::size_t kMaxPageValues = std::size_t{1} << 21;

// The records of a page: the list under `key` in the body, moved out of it. Refused before
// anything is built when that list holds more than `max_records` (the page-size hint the
// service was given; it never sends more) or the page more than kMaxPageValues values.
[[nodiscard]] std::expected<std::vector<json::Json>, std::string> page_records(
    const http::Response& response, const std::string& key, std::optional<std::uint32_t> max_records);

}  // namespace larkspur::platform::cosmos_client

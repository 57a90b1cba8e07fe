// Event times: reading a document's order-by value as epoch milliseconds, and printing times
// and time differences for blocks, lanes and the axis.
#pragma once

#include "platform/json/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkspur::services::trace {

using platform::json::Json;

// The instant an order-by value names, in Unix epoch milliseconds: date-time texts (RFC 3339
// with a zone, then the zone-less forms read as UTC, then a date alone), or a count of seconds
// or milliseconds (as a number, or as a text of decimal digits) inside the windows of
// integer_time. Anything else has no time.
[[nodiscard]] std::optional<std::int64_t> event_time(const Json& value);

// A date-time text in one of the accepted forms, as epoch milliseconds (digits below the
// millisecond dropped).
[[nodiscard]] std::optional<std::int64_t> parse_date_time(std::string_view text);

// 1e9..4e9 are seconds, 1e12..4e12 milliseconds (both inclusive); other counts are no time.
[[nodiscard]] std::optional<std::int64_t> integer_time(std::int64_t count);

// A double truncated toward zero to signed 64 bits: NaN gives 0, values beyond the range the
// nearest end.
[[nodiscard]] std::int64_t saturating_truncate(double value);

// "MM-DD hh:mm:ss.mmm" in UTC; empty when the date is outside the years the date library holds.
[[nodiscard]] std::string event_time_text(std::int64_t ms);

// "+999ms", "+1.2s", "+1.5min", "+1.5h", "+2.0d": one digit after the point, ties to even.
[[nodiscard]] std::string gap_text(std::int64_t ms);

}  // namespace larkspur::services::trace

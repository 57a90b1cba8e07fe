// Reading what az and azd print for a token: the token itself and its expiry, in each of the
// forms the tools have printed it.
#include "platform/cosmos_client/credential.hpp"

#include "platform/json/json.hpp"
#include "platform/text/text.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <limits>

namespace larkspur::platform::cosmos_client {
namespace {

using json::Json;
using Clock = std::chrono::system_clock;

// Parses without exceptions, so malformed output comes back as a discarded value; valid JSON that
// is not an object, such as an array or a bare number, is refused too.
std::optional<Json> parse_object(std::string_view output) {
    Json value = Json::parse(output, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        return std::nullopt;
    }
    return value;
}

// A text of digits as seconds; one too large for the integer still counts as far away.
std::optional<std::int64_t> digits_value(std::string_view digits) {
    // Only plain digits pass, so signs, spaces, a leading "+" and the empty text are refused
    // before from_chars sees them.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Since only digits reach here, overflow is the one error expected. A 20-digit text such as
    // "99999999999999999999" passes the int64 maximum and becomes that maximum, which
    // expiry_from_seconds later clamps to its latest time.
    if (error == std::errc::result_out_of_range) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

// Reads `count` digits at `position`, moving it past them.
std::optional<int> fixed_digits(std::string_view text, std::size_t& position, std::size_t count) {
    // Checked before substr so a short text fails instead of reading fewer digits; callers ask for
    // at most four digits, so the cast to int cannot overflow.
    if (position + count > text.size()) {
        return std::nullopt;
    }
    auto value = digits_value(text.substr(position, count));
    if (!value) {
        return std::nullopt;
    }
    position += count;
    return static_cast<int>(*value);
}

bool expect_char(std::string_view text, std::size_t& position, std::string_view allowed) {
    // `allowed` is a set of acceptable characters, so one call can accept any of several
    // separators.
    if (position >= text.size() || allowed.find(text[position]) == std::string_view::npos) {
        return false;
    }
    ++position;
    return true;
}

// Skips a fraction of a second: a dot and at least one digit.
bool skip_fraction(std::string_view text, std::size_t& position) {
    // No fraction at all is accepted; a dot followed by no digit, as in "12:30:00.Z", fails the
    // whole date.
    if (position >= text.size() || text[position] != '.') {
        return true;
    }
    std::size_t digits_start = ++position;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') ++position;
    return position > digits_start;
}

struct DateTime {
    std::chrono::year_month_day date{};
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// "2024-05-01<separator>12:30:00", with an optional fraction, which is dropped.
std::optional<DateTime> read_date_time(std::string_view text, std::size_t& at, std::string_view separators) {
    using namespace std::chrono;
    auto year_value = fixed_digits(text, at, 4);
    if (!year_value || !expect_char(text, at, "-")) return std::nullopt;
    auto month_value = fixed_digits(text, at, 2);
    if (!month_value || !expect_char(text, at, "-")) return std::nullopt;
    auto day_value = fixed_digits(text, at, 2);
    if (!day_value || !expect_char(text, at, separators)) return std::nullopt;
    auto hour_value = fixed_digits(text, at, 2);
    if (!hour_value || !expect_char(text, at, ":")) return std::nullopt;
    auto minute_value = fixed_digits(text, at, 2);
    if (!minute_value || !expect_char(text, at, ":")) return std::nullopt;
    auto second_value = fixed_digits(text, at, 2);
    if (!second_value || !skip_fraction(text, at)) return std::nullopt;
    DateTime read{.date = year_month_day{year{*year_value}, month{static_cast<unsigned>(*month_value)},
                                         day{static_cast<unsigned>(*day_value)}},
                  .hour = *hour_value,
                  .minute = *minute_value,
                  .second = *second_value};
    // Field ranges are checked only after all digits are read. date.ok() refuses month 13 or 30
    // February, and a second of 60 is let through for a leap second.
    if (!read.date.ok() || read.hour > 23 || read.minute > 59 || read.second > 60) return std::nullopt;
    return read;
}

// `expires_on`: Unix seconds as a number (integer or not) or as a text of digits.
std::optional<std::int64_t> epoch_seconds(const Json& value) {
    if (value.is_number_unsigned()) {
        auto seconds = value.get<std::uint64_t>();
        // Unsigned values above the int64 maximum saturate rather than wrap to a negative time.
        return seconds > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(seconds);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        double seconds = value.get<double>();
        // The negated comparisons also send NaN to the maximum. The 9e18 bounds sit inside the
        // int64 range, so the cast below cannot overflow; fractions are truncated toward zero.
        if (!(seconds < 9.0e18)) return std::numeric_limits<std::int64_t>::max();
        if (!(seconds > -9.0e18)) return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(seconds);
    }
    if (value.is_string()) {
        // A quoted number such as "1714566600" is read like the integer form; any other text
        // yields no expiry.
        return digits_value(value.get_ref<const std::string&>());
    }
    return std::nullopt;
}

// The expiry of az's answer: `expires_on`, else the local time in `expiresOn`.
std::optional<Clock::time_point> az_expiry(const Json& value) {
    // `expires_on` is preferred; if it is present but unreadable, for example an object, the code
    // still falls back to `expiresOn`.
    if (auto found = value.find("expires_on"); found != value.end()) {
        if (auto seconds = epoch_seconds(*found)) {
            return expiry_from_seconds(*seconds);
        }
    }
    if (auto found = value.find("expiresOn"); found != value.end() && found->is_string()) {
        if (auto local = parse_cli_local_time(found->get_ref<const std::string&>())) {
            // Both branches go through expiry_from_seconds, so both get the same clamping.
            return expiry_from_seconds(local->time_since_epoch().count());
        }
    }
    return std::nullopt;
}

}  // namespace

Clock::time_point expiry_from_seconds(std::int64_t seconds) {
    using namespace std::chrono;
    // The clock counts nanoseconds in 64 bits (until 2262): later expiries are read as this one.
    constexpr std::int64_t kLatest = sys_seconds(sys_days(year{2200} / January / 1)).time_since_epoch().count();
    // Negative seconds become the epoch and anything past the start of 2200 becomes that moment,
    // keeping the nanosecond count in range.
    return Clock::time_point(std::chrono::seconds(std::clamp<std::int64_t>(seconds, 0, kLatest)));
}

std::expected<AccessToken, std::string> read_az_token(std::string_view output) {
    auto value = parse_object(output);
    // contains is checked before operator[] because operator[] on this non-const object would
    // insert a null member for a missing key.
    if (!value || !value->contains("accessToken") || !(*value)["accessToken"].is_string()) {
        return std::unexpected(std::string("unreadable token output"));
    }
    // An empty token would go out as "sig=" and be refused: it is no answer, and the next tool is
    // asked.
    if (text::is_blank((*value)["accessToken"].get_ref<const std::string&>())) {
        return std::unexpected(std::string("az printed an empty token"));
    }
    // A missing or unreadable expiry leaves expires_on empty; the token is still returned.
    return AccessToken{.secret = (*value)["accessToken"].get<std::string>(), .expires_on = az_expiry(*value)};
}

std::expected<AccessToken, std::string> read_azd_token(std::string_view output) {
    auto value = parse_object(output);
    if (!value || !value->contains("token") || !(*value)["token"].is_string()) {
        return std::unexpected(std::string("unreadable token output"));
    }
    if (text::is_blank((*value)["token"].get_ref<const std::string&>())) {
        return std::unexpected(std::string("azd printed an empty token"));
    }
    AccessToken token{.secret = (*value)["token"].get<std::string>()};
    // azd's `expiresOn` carries its own offset, so it is read as RFC 3339 rather than as local
    // time.
    if (auto found = value->find("expiresOn"); found != value->end() && found->is_string()) {
        if (auto expiry = parse_rfc3339(found->get_ref<const std::string&>())) {
            token.expires_on = expiry_from_seconds(expiry->time_since_epoch().count());
        }
    }
    return token;
}

std::optional<std::chrono::sys_seconds> parse_rfc3339(std::string_view text) {
    using namespace std::chrono;
    std::size_t at = 0;
    // The date and time may be separated by "T", "t" or a space.
    auto read = read_date_time(text, at, "Tt ");
    if (!read) return std::nullopt;
    minutes offset{0};
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int sign = text[at] == '-' ? -1 : 1;
        ++at;
        auto offset_hours = fixed_digits(text, at, 2);
        if (!offset_hours || !expect_char(text, at, ":")) return std::nullopt;
        auto offset_minutes = fixed_digits(text, at, 2);
        if (!offset_minutes || *offset_hours > 23 || *offset_minutes > 59) return std::nullopt;
        // The offset is subtracted below to reach UTC: "2024-05-01T12:30:00+02:00" gives 120
        // minutes, so the result is 10:30:00 UTC; a "-05:00" offset gives -300 and adds five
        // hours.
        offset = minutes(sign * (*offset_hours * 60 + *offset_minutes));
    } else if (!expect_char(text, at, "Zz")) {
        return std::nullopt;
    }
    // Anything after the zone, such as a second offset or a trailing space, refuses the whole
    // text.
    if (at != text.size()) return std::nullopt;
    return sys_days(read->date) + hours(read->hour) + minutes(read->minute) + seconds(read->second) - offset;
}

std::optional<std::chrono::sys_seconds> parse_cli_local_time(std::string_view text) {
    std::size_t at = 0;
    auto read = read_date_time(text, at, " ");
    // Only a space separates date and time here, and no zone suffix may follow.
    if (!read || at != text.size()) return std::nullopt;
    std::tm local{};
    // struct tm counts years from 1900 and months from zero, so May 2024 becomes tm_year 124 and
    // tm_mon 4.
    local.tm_year = static_cast<int>(read->date.year()) - 1900;
    local.tm_mon = static_cast<int>(static_cast<unsigned>(read->date.month())) - 1;
    local.tm_mday = static_cast<int>(static_cast<unsigned>(read->date.day()));
    local.tm_hour = read->hour;
    local.tm_min = read->minute;
    local.tm_sec = read->second;
    local.tm_isdst = -1;  // whatever the zone's rules say for that day
    errno = 0;
    // mktime reads the fields in the process's local time zone and normalises them.
    std::time_t seconds = std::mktime(&local);
    // A result of -1 is also a real time, one second before the epoch, so only -1 together with a
    // set errno counts as a failure.
    if (seconds == static_cast<std::time_t>(-1) && errno != 0) return std::nullopt;
    return std::chrono::sys_seconds(std::chrono::seconds(seconds));
}

}  // namespace larkspur::platform::cosmos_client

// Reading order-by values as instants and printing instants and differences.
#include "services/trace/time.hpp"

#include <date/date.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace larkspur::services::trace {
namespace {

constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kMsPerDay = 86'400'000;

// A strict left-to-right reader over the fixed-width fields of a date-time text.
class Scanner {
 public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    bool at_end() const { return m_pos == m_text.size(); }
    bool peek(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }

    bool take(char c) {
        if (!peek(c)) return false;
        ++m_pos;
        return true;
    }

    bool take_any_of(std::string_view chars, char& taken) {
        if (m_pos >= m_text.size() || chars.find(m_text[m_pos]) == std::string_view::npos) return false;
        taken = m_text[m_pos++];
        return true;
    }

    // Exactly `width` decimal digits.
    bool digits(int width, int& out) {
        if (m_text.size() - m_pos < static_cast<std::size_t>(width)) return false;
        int value = 0;
        for (int i = 0; i < width; ++i) {
            const char c = m_text[m_pos + static_cast<std::size_t>(i)];
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        m_pos += static_cast<std::size_t>(width);
        out = value;
        return true;
    }

    // An optional "." and at least one digit; the first three give milliseconds, the rest are
    // dropped, which rounds toward the earlier instant.
    bool optional_fraction(int& ms) {
        ms = 0;
        if (!take('.')) return true;
        int count = 0;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
            if (count < 3) ms = ms * 10 + (m_text[m_pos] - '0');
            ++count;
            ++m_pos;
        }
        for (int i = count; i < 3; ++i) ms *= 10;
        return count > 0;
    }

 private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

struct CivilDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

bool read_date(Scanner& in, CivilDate& date) {
    return in.digits(4, date.year) && in.take('-') && in.digits(2, date.month) && in.take('-') &&
           in.digits(2, date.day);
}

// Seconds since the epoch of a valid civil date and time of day, UTC.
std::optional<std::int64_t> epoch_seconds(const CivilDate& date, int hour, int minute, int second) {
    const date::year_month_day ymd{date::year{date.year}, date::month{static_cast<unsigned>(date.month)},
                                   date::day{static_cast<unsigned>(date.day)}};
    // Second 60 is a leap second; it counts as the first second of the next minute.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    const std::int64_t days = date::sys_days{ymd}.time_since_epoch().count();
    return days * 86'400 + hour * 3'600 + minute * 60 + second;
}

enum class Zone { Required, None };

// Date, separator, time, optional fraction and, when required, "Z" or an offset ±hh:mm.
std::optional<std::int64_t> read_date_time(std::string_view text, std::string_view separators, Zone zone) {
    Scanner in(text);
    CivilDate date;
    char separator = 0;
    int hour = 0, minute = 0, second = 0, ms = 0;
    if (!read_date(in, date) || !in.take_any_of(separators, separator) || !in.digits(2, hour) || !in.take(':') ||
        !in.digits(2, minute) || !in.take(':') || !in.digits(2, second) || !in.optional_fraction(ms)) {
        return std::nullopt;
    }
    std::int64_t offset_seconds = 0;
    if (zone == Zone::Required) {
        char sign = 0;
        if (!in.take('Z') && !in.take('z')) {
            int offset_hours = 0, offset_minutes = 0;
            if (!in.take_any_of("+-", sign) || !in.digits(2, offset_hours) || !in.take(':') ||
                !in.digits(2, offset_minutes) || offset_hours > 23 || offset_minutes > 59) {
                return std::nullopt;
            }
            offset_seconds = (offset_hours * 3'600 + offset_minutes * 60) * (sign == '-' ? -1 : 1);
        }
    }
    if (!in.at_end()) return std::nullopt;
    const auto seconds = epoch_seconds(date, hour, minute, second);
    if (!seconds) return std::nullopt;
    return (*seconds - offset_seconds) * kMsPerSecond + ms;
}

std::optional<std::int64_t> read_date_only(std::string_view text) {
    Scanner in(text);
    CivilDate date;
    if (!read_date(in, date) || !in.at_end()) return std::nullopt;
    const auto seconds = epoch_seconds(date, 0, 0, 0);
    if (!seconds) return std::nullopt;
    return *seconds * kMsPerSecond;
}

// An optional sign and decimal digits only, within the signed 64-bit range.
std::optional<std::int64_t> read_integer(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Floor division, so that the remainder is never negative.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t quotient = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? quotient - 1 : quotient;
}

std::string one_decimal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::int64_t saturating_truncate(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (value >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
    if (value < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::optional<std::int64_t> parse_date_time(std::string_view text) {
    if (auto ms = read_date_time(text, "Tt ", Zone::Required)) return ms;
    if (auto ms = read_date_time(text, "T", Zone::None)) return ms;
    if (auto ms = read_date_time(text, " ", Zone::None)) return ms;
    return read_date_only(text);
}

std::optional<std::int64_t> integer_time(std::int64_t count) {
    if (count >= 1'000'000'000 && count <= 4'000'000'000) return count * kMsPerSecond;
    if (count >= 1'000'000'000'000 && count <= 4'000'000'000'000) return count;
    return std::nullopt;
}

std::optional<std::int64_t> event_time(const Json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (auto ms = parse_date_time(text)) return ms;
        if (text.empty()) return std::nullopt;
        const auto count = read_integer(text);
        if (!count) return std::nullopt;
        return integer_time(*count);
    }
    if (value.is_number()) return integer_time(saturating_truncate(value.get<double>()));
    return std::nullopt;
}

std::string event_time_text(std::int64_t ms) {
    static const std::int64_t kFirstDay =
        date::sys_days{date::year::min() / date::January / 1}.time_since_epoch().count();
    static const std::int64_t kLastDay =
        date::sys_days{date::year::max() / date::December / 31}.time_since_epoch().count();
    const std::int64_t days = floor_div(ms, kMsPerDay);
    if (days < kFirstDay || days > kLastDay) return {};
    const std::int64_t in_day = ms - days * kMsPerDay;
    const date::year_month_day ymd{date::sys_days{date::days{static_cast<int>(days)}}};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02u-%02u %02d:%02d:%02d.%03d", static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<int>(in_day / 3'600'000),
                  static_cast<int>(in_day / 60'000 % 60), static_cast<int>(in_day / 1000 % 60),
                  static_cast<int>(in_day % 1000));
    return buffer;
}

std::string gap_text(std::int64_t ms) {
    // Built by appending: g++ 12 warns falsely (-Wrestrict) on "+" + std::string.
    const auto with_unit = [](std::string number, std::string_view unit) {
        std::string out = "+";
        out += number;
        out += unit;
        return out;
    };
    if (ms < 1000) return with_unit(std::to_string(ms), "ms");
    const double seconds = static_cast<double>(ms) / 1000.0;
    if (seconds < 60) return with_unit(one_decimal(seconds), "s");
    if (seconds < 3'600) return with_unit(one_decimal(seconds / 60), "min");
    if (seconds < 86'400) return with_unit(one_decimal(seconds / 3'600), "h");
    return with_unit(one_decimal(seconds / 86'400), "d");
}

}  // namespace larkspur::services::trace

// The number formatter and the two JSON writers.
#include "platform/json/json.hpp"

#include "platform/json/writer.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace larkspur::platform::json {
namespace {

// Shortest round-trip digits of |value| and the decimal exponent of the first digit.
struct Digits {
    std::string digits;
    int exponent = 0;
};

Digits shortest_digits(double magnitude) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    Digits out;
    for (char c : text.substr(0, e)) {
        if (c != '.') out.digits.push_back(c);
    }
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), out.exponent);
    return out;
}

void write_value(Writer& out, const Json& value) {
    switch (value.type()) {
        case Json::value_t::object:
            out.open('{');
            for (const auto& [key, member] : value.items()) {
                out.member(key);
                write_value(out, member);
            }
            out.close('}');
            return;
        case Json::value_t::array:
            out.open('[');
            for (const Json& element : value) {
                out.element();
                write_value(out, element);
            }
            out.close(']');
            return;
        case Json::value_t::string:
            out.string(value.get_ref<const std::string&>());
            return;
        case Json::value_t::boolean:
            out.raw(value.get<bool>() ? "true" : "false");
            return;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            out.raw(number_text(value));
            return;
        default:
            out.raw("null");
            return;
    }
}

std::string write_with(const Json& value, Layout layout) {
    Writer out(layout);
    write_value(out, value);
    return out.take();
}

}  // namespace

std::string double_text(double value) {
    if (!std::isfinite(value)) return "null";
    std::string out = std::signbit(value) ? "-" : "";
    const Digits d = shortest_digits(std::fabs(value));
    const int length = static_cast<int>(d.digits.size());
    const int point = d.exponent + 1;  // digits before the decimal point
    const int trailing_zeros = point - length;
    if (trailing_zeros >= 0 && point <= 16) {
        out += d.digits;
        out.append(static_cast<std::size_t>(trailing_zeros), '0');
        out += ".0";
    } else if (point > 0 && point <= 16) {
        out += d.digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += d.digits.substr(static_cast<std::size_t>(point));
    } else if (point > -5 && point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += d.digits;
    } else {
        out += d.digits.substr(0, 1);
        if (length > 1) {
            out += '.';
            out += d.digits.substr(1);
        }
        out += 'e';
        out += std::to_string(d.exponent);
    }
    return out;
}

std::string number_text(const Json& number) {
    switch (number.type()) {
        case Json::value_t::number_integer: return std::to_string(number.get<std::int64_t>());
        case Json::value_t::number_unsigned: return std::to_string(number.get<std::uint64_t>());
        case Json::value_t::number_float: return double_text(number.get<double>());
        default: return {};
    }
}

std::string plain_decimal_text(double value) {
    if (!std::isfinite(value)) return "0";
    if (value == 0) return "0";
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

void append_quoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[(c >> 4) & 0xF]);
                    out.push_back(kHex[c & 0xF]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

std::string write_compact(const Json& value) { return write_with(value, Layout::Compact); }

std::string write_pretty(const Json& value) { return write_with(value, Layout::Pretty); }

}  // namespace larkspur::platform::json

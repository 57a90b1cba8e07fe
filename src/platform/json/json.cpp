// The number formatter and the two JSON writers.
#include "platform/json/json.hpp"

#include "platform/json/writer.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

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

void write_scalar(Writer& out, const Json& value) {
    switch (value.type()) {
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

// An open array or object and the next of its members or elements to write.
struct OpenContainer {
    const Json::object_t* object = nullptr;  // null for an array
    const Json::array_t* array = nullptr;
    Json::object_t::const_iterator next_member{};
    Json::array_t::const_iterator next_element{};
};

// Depth first with a stack of its own, so that no nesting can exhaust the call stack. Stops
// early, with false, once the text is longer than `max_bytes`.
bool write_value(Writer& out, const Json& root, std::size_t max_bytes) {
    std::vector<OpenContainer> open;
    const Json* value = &root;
    while (true) {
        if (value != nullptr) {
            if (value->is_object()) {
                const auto& members = value->get_ref<const Json::object_t&>();
                out.open('{');
                open.push_back({.object = &members, .next_member = members.begin()});
            } else if (value->is_array()) {
                const auto& elements = value->get_ref<const Json::array_t&>();
                out.open('[');
                open.push_back({.array = &elements, .next_element = elements.begin()});
            } else {
                write_scalar(out, *value);
            }
            value = nullptr;
        }
        if (out.size() > max_bytes) return false;
        if (open.empty()) return true;
        OpenContainer& top = open.back();
        if (top.object != nullptr) {
            if (top.next_member == top.object->end()) {
                out.close('}');
                open.pop_back();
                continue;
            }
            out.member(top.next_member->first);
            value = &top.next_member->second;
            ++top.next_member;
        } else {
            if (top.next_element == top.array->end()) {
                out.close(']');
                open.pop_back();
                continue;
            }
            out.element();
            value = &*top.next_element;
            ++top.next_element;
        }
    }
}

std::string write_with(const Json& value, Layout layout) {
    Writer out(layout);
    write_value(out, value, std::numeric_limits<std::size_t>::max());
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
    case Json::value_t::number_integer:
        return std::to_string(number.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return std::to_string(number.get<std::uint64_t>());
    case Json::value_t::number_float:
        return double_text(number.get<double>());
    default:
        return {};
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
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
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

std::optional<std::string> write_pretty_within(const Json& value, std::size_t max_bytes) {
    Writer out(Layout::Pretty);
    if (!write_value(out, value, max_bytes)) return std::nullopt;
    return out.take();
}

}  // namespace larkspur::platform::json

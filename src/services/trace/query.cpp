// Building the follow queries.
#include "services/trace/query.hpp"

#include <charconv>

namespace larkspur::services::trace {

using platform::json::Json;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string sql_path(std::string_view path) {
    std::string out = "c";
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = path.find('.', start);
        const std::string_view segment =
            path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        out += "[\"";
        for (char c : segment) {
            if (c == '\\' || c == '"') out.push_back('\\');
            out.push_back(c);
        }
        out += "\"]";
        if (dot == std::string_view::npos) return out;
        start = dot + 1;
    }
}

cosmos::Query follow_query(std::string_view key_field, std::string_view value, bool fragment) {
    const std::string accessor = sql_path(key_field);
    const cosmos::QueryParameter text_parameter{.name = "@v", .value = Json(std::string(value))};
    if (fragment) {
        return {.text = "SELECT * FROM c WHERE IS_STRING(" + accessor + ") AND CONTAINS(" + accessor + ", @v, true)",
                .parameters = {text_parameter}};
    }
    if (const auto number = decimal_number(value)) {
        return {.text = "SELECT * FROM c WHERE " + accessor + " = @v OR " + accessor + " = @n",
                .parameters = {text_parameter, {.name = "@n", .value = Json(*number)}}};
    }
    return {.text = "SELECT * FROM c WHERE " + accessor + " = @v", .parameters = {text_parameter}};
}

std::optional<double> decimal_number(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t literal_start = i;

    // The decimal order of magnitude of the first non-zero digit, to tell overflow from
    // underflow when the literal lies outside the range of a double.
    std::optional<long long> lead;
    long long integer_digits = 0;
    const std::size_t integer_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    integer_digits = static_cast<long long>(i - integer_start);
    for (std::size_t k = integer_start; k < i && !lead; ++k) {
        if (text[k] != '0') lead = integer_digits - 1 - static_cast<long long>(k - integer_start);
    }
    std::size_t fraction_digits = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t fraction_start = i;
        while (i < text.size() && is_digit(text[i])) ++i;
        fraction_digits = i - fraction_start;
        for (std::size_t k = fraction_start; k < i && !lead; ++k) {
            if (text[k] != '0') lead = -1 - static_cast<long long>(k - fraction_start);
        }
    }
    if (integer_digits == 0 && fraction_digits == 0) return std::nullopt;

    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exponent_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
        const std::size_t exponent_start = i;
        for (; i < text.size() && is_digit(text[i]); ++i) {
            if (exponent < 1'000'000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (i == exponent_start) return std::nullopt;
        if (exponent_negative) exponent = -exponent;
    }
    if (i != text.size()) return std::nullopt;

    // from_chars takes no "+"; the sign is applied afterwards.
    const std::string_view literal = text.substr(literal_start);
    double magnitude = 0;
    const auto result = std::from_chars(literal.data(), literal.data() + literal.size(), magnitude);
    if (result.ec == std::errc::result_out_of_range) {
        if (lead && *lead + exponent > 0) return std::nullopt;  // overflows to infinity
        magnitude = 0;                                          // underflows to zero
    } else if (result.ec != std::errc{} || result.ptr != literal.data() + literal.size()) {
        return std::nullopt;
    }
    return negative ? -magnitude : magnitude;
}

}  // namespace larkspur::services::trace

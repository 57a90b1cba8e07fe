// Building the follow queries.
#include "services/trace/query.hpp"

#include "services/cosmos/scan.hpp"

#include <charconv>

namespace larkspur::services::trace {

using platform::json::Json;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void append_member(std::string& out, std::string_view name) {
    out += "[\"";
    for (char c : name) {
        if (c == '\\' || c == '"') out.push_back('\\');
        out.push_back(c);
    }
    out += "\"]";
}

// The accessors of the rest of `path`, from `start` on, below `prefix`, which walks `members`
// members, each one segment when `nested`. The next member is named by the next segment, then
// by the next two joined by their full stop, and so on to the whole rest: the order in which
// value_at_path tries them. Names never hold more members than the scan walks into, so past
// that depth only the form with one member per segment goes on.
void add_accessors(std::string_view path, std::size_t start, const std::string& prefix, unsigned members, bool nested,
                   std::vector<std::string>& out) {
    const bool past_scan_depth = members >= cosmos::kMaxPathSegments;
    if (past_scan_depth && !nested) return;
    std::size_t dot = path.find('.', start);
    while (true) {
        const std::string_view name =
            path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        std::string accessor = prefix;
        append_member(accessor, name);
        if (dot == std::string_view::npos) {
            out.push_back(std::move(accessor));
            return;
        }
        add_accessors(path, dot + 1, accessor, members + 1, nested && name.find('.') == std::string_view::npos, out);
        if (past_scan_depth) return;
        dot = path.find('.', dot + 1);
    }
}

std::string or_joined(const std::vector<std::string>& terms) {
    std::string out;
    for (const std::string& term : terms) {
        if (!out.empty()) out += " OR ";
        out += term;
    }
    return out;
}

}  // namespace

std::string sql_path(std::string_view path) {
    std::string out = "c";
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = path.find('.', start);
        append_member(out, path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return out;
        start = dot + 1;
    }
}

std::vector<std::string> sql_paths(std::string_view path) {
    std::vector<std::string> out;
    add_accessors(path, 0, "c", 0, true, out);
    return out;
}

cosmos::Query follow_query(std::string_view key_field, std::string_view value, bool fragment) {
    const std::vector<std::string> accessors = sql_paths(key_field);
    const cosmos::QueryParameter text_parameter{.name = "@v", .value = Json(std::string(value))};
    std::vector<std::string> terms;
    if (fragment) {
        for (const std::string& a : accessors) {
            std::string test = "IS_STRING(" + a + ") AND CONTAINS(" + a + ", @v, true)";
            terms.push_back(accessors.size() == 1 ? std::move(test) : "(" + test + ")");
        }
        return {.text = "SELECT * FROM c WHERE " + or_joined(terms), .parameters = {text_parameter}};
    }
    const auto number = decimal_number(value);
    for (const std::string& a : accessors) {
        terms.push_back(a + " = @v");
        if (number) terms.push_back(a + " = @n");
    }
    cosmos::Query query{.text = "SELECT * FROM c WHERE " + or_joined(terms), .parameters = {text_parameter}};
    if (number) query.parameters.push_back({.name = "@n", .value = Json(*number)});
    return query;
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

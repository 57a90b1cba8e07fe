// One pass over the text finds how deep it nests and where its lone surrogate escapes stand;
// only then does the JSON library build the value.
#include "platform/json/value_reader.hpp"

#include <cstring>
#include <limits>
#include <vector>

namespace larkspur::platform::json {
namespace {

constexpr std::string_view kReplacementEscape = "\\ufffd";
constexpr std::size_t kEscapeLength = 6;  // \uXXXX

struct TextShape {
    bool too_deep = false;
    std::vector<std::size_t> lone_surrogates{};  // offsets of their backslashes
};

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of the \uXXXX escape at `at`, or -1 when none stands there.
int escape_unit(std::string_view text, std::size_t at) {
    if (at + kEscapeLength > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    int unit = 0;
    for (std::size_t i = at + 2; i < at + kEscapeLength; ++i) {
        const int digit = hex_value(text[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool is_high_surrogate(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// From the character after a string's opening quotation mark to the character after its
// closing one (or the end of an unterminated string), noting lone surrogate escapes. Text runs
// between escapes are skipped with memchr, since long texts are most of a page.
std::size_t skip_string(std::string_view text, std::size_t at, std::vector<std::size_t>& lone_surrogates) {
    while (at < text.size()) {
        const void* quote = std::memchr(text.data() + at, '"', text.size() - at);
        const std::size_t quote_at =
            quote == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(quote) - text.data());
        const void* backslash = std::memchr(text.data() + at, '\\', quote_at - at);
        if (backslash == nullptr) return quote == nullptr ? text.size() : quote_at + 1;
        at = static_cast<std::size_t>(static_cast<const char*>(backslash) - text.data());
        const int unit = escape_unit(text, at);
        if (is_high_surrogate(unit) && is_low_surrogate(escape_unit(text, at + kEscapeLength))) {
            at += 2 * kEscapeLength;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            lone_surrogates.push_back(at);
            at += kEscapeLength;
        } else {
            at += 2;  // the backslash and the escaped character; hex digits read as plain characters
        }
    }
    return at;
}

// Brackets outside strings count as nesting; the text need not be valid JSON.
TextShape shape_of(std::string_view text, std::size_t max_nesting) {
    TextShape shape;
    std::size_t depth = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at++];
        if (c == '"') {
            at = skip_string(text, at, shape.lone_surrogates);
        } else if (c == '[' || c == '{') {
            if (++depth > max_nesting) {
                shape.too_deep = true;
                return shape;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return shape;
}

std::string with_replacements(std::string_view text, const std::vector<std::size_t>& offsets) {
    std::string mended(text);
    for (const std::size_t offset : offsets) mended.replace(offset, kEscapeLength, kReplacementEscape);
    return mended;
}

}  // namespace

std::expected<Json, ValueFault> parse_json(std::string_view text) {
    const TextShape shape = shape_of(text, kMaxValueNesting);
    if (shape.too_deep) return std::unexpected(ValueFault::TooDeep);
    Json value = shape.lone_surrogates.empty()
                     ? Json::parse(text, nullptr, false)
                     : Json::parse(with_replacements(text, shape.lone_surrogates), nullptr, false);
    if (value.is_discarded()) return std::unexpected(ValueFault::NotJson);
    return value;
}

std::string replace_lone_surrogate_escapes(std::string_view text) {
    return with_replacements(text, shape_of(text, std::numeric_limits<std::size_t>::max()).lone_surrogates);
}

}  // namespace larkspur::platform::json

// The JSON pull parser: the full grammar, string escapes with surrogate pairs, strict UTF-8,
// a nesting limit, and error texts with the line and column of the problem.
#include "platform/json/parser.hpp"

#include "platform/json/json.hpp"
#include "platform/text/text.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace larkspur::platform::json {
namespace {

// Takes an int so that peek()'s -1 end marker can be passed in; the marker is never a digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Accepts either case; any other byte, including the -1 end marker, gives -1.
int hex_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The line is the count of newlines before `offset`, plus one. The column is the number of bytes
// since the last newline, plus one. For "a\nbc" at offset 3, there is one newline, so the line is
// 2; the line starts at 2, so the column is 2.
std::unexpected<std::string> Parser::error_at(std::string_view message, std::size_t offset) const {
    const std::string_view before = m_text.substr(0, std::min(offset, m_text.size()));
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t last_break = before.rfind('\n');
    const std::size_t line_start = last_break == std::string_view::npos ? 0 : last_break + 1;
    const std::size_t column = offset - line_start + 1;
    return std::unexpected(std::string(message) + " at line " + std::to_string(line) + " column " +
                           std::to_string(column));
}

std::unexpected<std::string> Parser::error_here(std::string_view message) const { return error_at(message, m_pos); }

// EOF errors point one past the last byte, so the column lands just after the final character.
std::unexpected<std::string> Parser::eof_error(std::string_view inside) const {
    return error_at("EOF while parsing " + std::string(inside), m_text.size());
}

// Only the four JSON whitespace bytes are skipped; any other byte stops the skip.
void Parser::skip_whitespace() {
    while (m_pos < m_text.size()) {
        const char c = m_text[m_pos];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
        ++m_pos;
    }
}

// Going through unsigned char keeps bytes 0x80-0xFF positive, so they never collide with the -1
// end marker.
int Parser::peek() const { return m_pos < m_text.size() ? static_cast<unsigned char>(m_text[m_pos]) : -1; }

std::size_t Parser::next_token_offset() {
    skip_whitespace();
    return m_pos;
}

bool Parser::at_array() {
    skip_whitespace();
    return peek() == '[';
}

// Describes the value that stands where something else was expected; the value is read so
// that a syntax error inside it is reported first.
std::unexpected<std::string> Parser::invalid_type(std::string_view expected) {
    skip_whitespace();
    const std::size_t offset = m_pos;
    std::string found;
    const int c = peek();
    if (c == -1) return eof_error("a value");
    if (c == 'n' || c == 't' || c == 'f') {
        const std::string_view word = c == 'n' ? "null" : c == 't' ? "true" : "false";
        if (auto read = read_literal(word); !read) return std::unexpected(read.error());
        found = c == 'n' ? "null" : "boolean `" + std::string(word) + "`";
    } else if (c == '"') {
        std::string text;
        if (auto read = read_string_token(text); !read) return std::unexpected(read.error());
        found = "string ";
        append_quoted(found, text);
    } else if (c == '-' || is_digit(c)) {
        const auto number = read_number();
        if (!number) return std::unexpected(number.error());
        // The number's own text goes into the message, so "1.5" gives "floating point `1.5`".
        found = (number->integer ? "integer `" : "floating point `") + std::string(number->text) + "`";
    } else if (c == '[') {
        found = "sequence";
    } else if (c == '{') {
        found = "map";
    } else {
        return error_here("expected value");
    }
    // Reading the token moved m_pos, so the error uses the offset saved at the value's first byte.
    return error_at("invalid type: " + found + ", expected " + std::string(expected), offset);
}

// Depth is checked before it is counted, so with kMaxDepth at 128 the 129th nested opener fails,
// pointing at that bracket. The matching decrement happens in next_element or next_key when the
// closer is consumed.
Status Parser::enter() {
    if (m_depth >= kMaxDepth) return error_here("recursion limit exceeded");
    ++m_depth;
    m_last_token = m_pos;
    ++m_pos;
    return {};
}

// Bytes are compared one at a time. "nul" at the end of the text is an EOF error, while "nulx"
// fails at the "x".
Status Parser::read_literal(std::string_view word) {
    for (const char expected : word) {
        if (m_pos >= m_text.size()) return eof_error("a value");
        if (m_text[m_pos] != expected) return error_here("expected ident");
        ++m_pos;
    }
    return {};
}

// The result is a view into the source text, not a value. `integer` is cleared by a fraction or by
// an exponent, so "1e2" counts as floating. Each digit run needs at least one digit, so "1." and
// "1e" fail.
std::expected<Parser::Number, std::string> Parser::read_number() {
    const std::size_t start = m_pos;
    bool integer = true;
    const auto digits = [&]() -> Status {
        if (peek() == -1) return eof_error("a value");
        if (!is_digit(peek())) return error_here("invalid number");
        while (is_digit(peek())) ++m_pos;
        return {};
    };
    if (peek() == '-') ++m_pos;
    if (peek() == '0') {
        ++m_pos;
        // A leading zero must stand alone: "01" fails at the second digit, while "0", "0.5" and
        // "-0" pass.
        if (is_digit(peek())) return error_here("invalid number");
    } else if (auto read = digits(); !read) {
        return std::unexpected(read.error());
    }
    if (peek() == '.') {
        ++m_pos;
        integer = false;
        if (auto read = digits(); !read) return std::unexpected(read.error());
    }
    if (peek() == 'e' || peek() == 'E') {
        ++m_pos;
        integer = false;
        if (peek() == '+' || peek() == '-') ++m_pos;
        if (auto read = digits(); !read) return std::unexpected(read.error());
    }
    return Number{.text = m_text.substr(start, m_pos - start), .integer = integer};
}

// Reads exactly four hex digits, most significant first, so "004A" gives 74.
std::expected<char32_t, std::string> Parser::read_hex4() {
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (m_pos >= m_text.size()) return eof_error("a string");
        const int digit = hex_value(peek());
        if (digit < 0) return error_here("invalid escape");
        value = value * 16 + static_cast<char32_t>(digit);
        ++m_pos;
    }
    return value;
}

// The byte after the backslash is consumed before the switch, so invalid escapes are reported at
// the backslash through escape_start.
Status Parser::read_escape(std::string& out) {
    const std::size_t escape_start = m_pos;
    ++m_pos;  // the backslash
    if (m_pos >= m_text.size()) return eof_error("a string");
    const char c = m_text[m_pos];
    ++m_pos;
    switch (c) {
    case '"':
        out.push_back('"');
        return {};
    case '\\':
        out.push_back('\\');
        return {};
    case '/':
        out.push_back('/');
        return {};
    case 'b':
        out.push_back('\b');
        return {};
    case 'f':
        out.push_back('\f');
        return {};
    case 'n':
        out.push_back('\n');
        return {};
    case 'r':
        out.push_back('\r');
        return {};
    case 't':
        out.push_back('\t');
        return {};
    case 'u':
        break;
    default:
        return error_at("invalid escape", escape_start);
    }
    auto unit = read_hex4();
    if (!unit) return std::unexpected(unit.error());
    char32_t scalar = *unit;
    // A code unit from 0xDC00 to 0xDFFF is only valid right after a leading surrogate, and that
    // case is handled below.
    if (scalar >= 0xDC00 && scalar <= 0xDFFF) return error_at("lone trailing surrogate in hex escape", escape_start);
    if (scalar >= 0xD800 && scalar <= 0xDBFF) {
        if (m_text.substr(m_pos, 2) != "\\u") return error_at("lone leading surrogate in hex escape", escape_start);
        m_pos += 2;
        auto low = read_hex4();
        if (!low) return std::unexpected(low.error());
        if (*low < 0xDC00 || *low > 0xDFFF) return error_at("lone leading surrogate in hex escape", escape_start);
        scalar = 0x10000 + ((scalar - 0xD800) << 10) + (*low - 0xDC00);
    }
    text::append_utf8(out, scalar);
    return {};
}

Status Parser::read_string_token(std::string& out) {
    ++m_pos;  // the opening quotation mark
    // Clearing `out` first means a reused buffer ends up holding only this string.
    out.clear();
    while (true) {
        if (m_pos >= m_text.size()) return eof_error("a string");
        const auto c = static_cast<unsigned char>(m_text[m_pos]);
        if (c == '"') {
            ++m_pos;
            return {};
        }
        if (c == '\\') {
            if (auto read = read_escape(out); !read) return read;
        } else if (c < 0x20) {
            return error_here("control character (\\u0000-\\u001F) found while parsing a string");
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++m_pos;
        } else {
            // A non-ASCII sequence is checked as a whole by text::decode_one and copied unchanged
            // when valid.
            const std::string_view rest = m_text.substr(m_pos);
            const text::Decoded decoded = text::decode_one(rest);
            // A replacement-character result counts as invalid input unless the text really begins
            // with the encoded U+FFFD.
            if (decoded.scalar == text::kReplacementCharacter && !rest.starts_with("\xEF\xBF\xBD")) {
                return error_here("invalid unicode code point");
            }
            out.append(rest.substr(0, decoded.length));
            m_pos += decoded.length;
        }
    }
}

Status Parser::read_string(std::string& out, std::string_view expected) {
    skip_whitespace();
    if (peek() != '"') return invalid_type(expected);
    m_last_token = m_pos;
    return read_string_token(out);
}

// The whole number is read before its type is judged. A fraction or exponent where an integer was
// wanted is an "invalid type" error. A number out of range for `Integer` is an "invalid value"
// error. Both point at the token's first byte.
template <class Integer>
Status Parser::read_integer(Integer& out, std::string_view expected) {
    skip_whitespace();
    if (peek() != '-' && !is_digit(peek())) return invalid_type(expected);
    const std::size_t offset = m_pos;
    m_last_token = offset;
    const auto number = read_number();
    if (!number) return std::unexpected(number.error());
    const std::string_view text = number->text;
    if (!number->integer) {
        return error_at("invalid type: floating point `" + std::string(text) + "`, expected " + std::string(expected),
                        offset);
    }
    // An unsigned reading takes "-0" as zero; any other minus sign is out of its range.
    const bool negative_zero = text == "-0";
    const std::string_view digits = negative_zero ? text.substr(1) : text;
    // from_chars takes a minus sign only for signed types, so "-5" fails for uint64 and is
    // reported as an invalid value. Overflow, such as 18446744073709551616, fails as well.
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    // The end check makes sure the whole token was used, not just a prefix.
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
        return error_at("invalid value: integer `" + std::string(text) + "`, expected " + std::string(expected),
                        offset);
    }
    return {};
}

Status Parser::read_unsigned(std::uint64_t& out) { return read_integer(out, "u64"); }

Status Parser::read_signed(std::int64_t& out) { return read_integer(out, "i64"); }

Status Parser::open_array(std::string_view expected) {
    skip_whitespace();
    if (peek() != '[') return invalid_type(expected);
    return enter();
}

Status Parser::open_object(std::string_view expected) {
    skip_whitespace();
    if (peek() != '{') return invalid_type(expected);
    return enter();
}

// A "]" ends the array whatever `first` is, and the depth counted by enter goes back down. When
// `first` is false a comma must come next, and a "]" right after that comma is a trailing-comma
// error.
std::expected<bool, std::string> Parser::next_element(bool first) {
    skip_whitespace();
    if (peek() == ']') {
        m_last_token = m_pos;
        ++m_pos;
        --m_depth;
        return false;
    }
    if (peek() == -1) return eof_error("a list");
    if (!first) {
        if (peek() != ',') return error_here("expected `,` or `]`");
        ++m_pos;
        skip_whitespace();
        if (peek() == ']') return error_here("trailing comma");
    }
    return true;
}

// This mirrors next_element for "}". The key must then be a string; its offset is kept for
// duplicate-field errors, and the ":" is consumed so the caller reads the value next.
std::expected<std::optional<Key>, std::string> Parser::next_key(bool first) {
    skip_whitespace();
    if (peek() == '}') {
        m_last_token = m_pos;
        ++m_pos;
        --m_depth;
        return std::nullopt;
    }
    if (peek() == -1) return eof_error("an object");
    if (!first) {
        if (peek() != ',') return error_here("expected `,` or `}`");
        ++m_pos;
        skip_whitespace();
        if (peek() == '}') return error_here("trailing comma");
    }
    skip_whitespace();
    if (peek() == -1) return eof_error("an object");
    if (peek() != '"') return error_here("key must be a string");
    Key key{.text = {}, .offset = m_pos};
    m_last_token = m_pos;
    if (auto read = read_string_token(key.text); !read) return std::unexpected(read.error());
    skip_whitespace();
    if (peek() == -1) return eof_error("an object");
    if (peek() != ':') return error_here("expected `:`");
    ++m_pos;
    return key;
}

// This recurses once per nesting level, but enter stops it at kMaxDepth. A deeply nested value
// that is only skipped therefore fails with the recursion limit and does not exhaust the stack.
Status Parser::skip_value() {
    skip_whitespace();
    const int c = peek();
    m_last_token = m_pos;
    if (c == -1) return eof_error("a value");
    if (c == '"') {
        std::string ignored;
        return read_string_token(ignored);
    }
    if (c == 'n') return read_literal("null");
    if (c == 't') return read_literal("true");
    if (c == 'f') return read_literal("false");
    if (c == '-' || is_digit(c)) {
        const auto number = read_number();
        if (!number) return std::unexpected(number.error());
        return {};
    }
    if (c == '[') {
        if (auto opened = enter(); !opened) return opened;
        for (bool first = true;; first = false) {
            const auto more = next_element(first);
            if (!more) return std::unexpected(more.error());
            if (!*more) return {};
            if (auto skipped = skip_value(); !skipped) return skipped;
        }
    }
    if (c == '{') {
        if (auto opened = enter(); !opened) return opened;
        for (bool first = true;; first = false) {
            const auto key = next_key(first);
            if (!key) return std::unexpected(key.error());
            if (!*key) return {};
            if (auto skipped = skip_value(); !skipped) return skipped;
        }
    }
    // Any other first byte, such as "}" or a letter that starts no literal, cannot begin a value.
    return error_here("expected value");
}

Status Parser::finish() {
    skip_whitespace();
    if (m_pos != m_text.size()) return error_here("trailing characters");
    return {};
}

}  // namespace larkspur::platform::json

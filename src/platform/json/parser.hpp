// A pull parser over JSON text that the record reader drives token by token. It knows where
// every token lies, so each error text ends with " at line L column C" (1-based, in bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace larkspur::platform::json {

using Status = std::expected<void, std::string>;

// One object key with the offset of its opening quotation mark.
struct Key {
    std::string text;
    std::size_t offset = 0;
};

class Parser {
 public:
    // Containers may nest this deep; one level more is an error.
    static constexpr int kMaxDepth = 128;

    explicit Parser(std::string_view text) : m_text(text) {}

    // `expected` names what the caller wanted, for "invalid type: ..., expected <expected>".
    [[nodiscard]] Status read_string(std::string& out, std::string_view expected = "a string");
    [[nodiscard]] Status read_unsigned(std::uint64_t& out);
    [[nodiscard]] Status read_signed(std::int64_t& out);

    [[nodiscard]] Status open_array(std::string_view expected);
    // After open_array or an element: true when an element follows (it is read next), false
    // when the array ended (its "]" is consumed).
    [[nodiscard]] std::expected<bool, std::string> next_element(bool first);

    [[nodiscard]] Status open_object(std::string_view expected);
    // After open_object or a member's value: the next key with its ":" consumed, or none when
    // the object ended (its "}" is consumed).
    [[nodiscard]] std::expected<std::optional<Key>, std::string> next_key(bool first);

    // Reads any value and drops it; the syntax is checked all the same.
    [[nodiscard]] Status skip_value();

    // Only whitespace may remain.
    [[nodiscard]] Status finish();

    // True when the next token opens an array.
    [[nodiscard]] bool at_array();

    // Offset of the last token consumed (such as a closing bracket).
    [[nodiscard]] std::size_t last_token_offset() const { return m_last_token; }
    // Offset of the next token, whitespace skipped.
    [[nodiscard]] std::size_t next_token_offset();

    [[nodiscard]] std::unexpected<std::string> error_at(std::string_view message, std::size_t offset) const;

 private:
    struct Number {
        std::string_view text;
        bool integer = true;  // no fraction part and no exponent
    };

    void skip_whitespace();
    [[nodiscard]] int peek() const;  // the next byte, or -1 at the end
    [[nodiscard]] std::unexpected<std::string> error_here(std::string_view message) const;
    [[nodiscard]] std::unexpected<std::string> eof_error(std::string_view inside) const;
    [[nodiscard]] std::unexpected<std::string> invalid_type(std::string_view expected);
    [[nodiscard]] Status enter();
    [[nodiscard]] Status read_literal(std::string_view word);
    [[nodiscard]] std::expected<Number, std::string> read_number();
    [[nodiscard]] Status read_string_token(std::string& out);
    [[nodiscard]] Status read_escape(std::string& out);
    [[nodiscard]] std::expected<char32_t, std::string> read_hex4();
    template <class Integer>
    [[nodiscard]] Status read_integer(Integer& out, std::string_view expected);

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_last_token = 0;
    int m_depth = 0;
};

}  // namespace larkspur::platform::json

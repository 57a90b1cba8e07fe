// JSON values are nlohmann::json (objects keep their members in byte order); this module holds
// the program's one number formatter and its compact and pretty writers.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>

namespace larkspur::platform::json {

using Json = nlohmann::json;

// The text of a double: the shortest decimal that reads back as the same value; a whole
// number keeps ".0"; magnitudes from 1e16 up or below 1e-5 get an exponent ("1e21", "1e-7").
// Non-finite values have no JSON form and give "null".
[[nodiscard]] std::string double_text(double value);

// The text of a JSON number: integers in plain decimal, other numbers as double_text.
// Anything that is not a number gives an empty text.
[[nodiscard]] std::string number_text(const Json& number);

// The shortest decimal that reads back as the same double, never with an exponent, without a
// fraction part when whole (900 gives "900"); for numbers inside inline styles.
[[nodiscard]] std::string plain_decimal_text(double value);

// A JSON string literal: only the quotation mark, the backslash and control characters below
// U+0020 are escaped (\b \f \n \r \t, the others as \u00xx in lower case); the rest is kept.
void append_quoted(std::string& out, std::string_view text);

// No spaces or line breaks between tokens. The writers keep their own stack, so any nesting is
// written.
[[nodiscard]] std::string write_compact(const Json& value);

// Two-space indentation, one member or element per line, ": " after keys, "{}" and "[]" for
// empty containers, no final line break.
[[nodiscard]] std::string write_pretty(const Json& value);

// The pretty form when it is at most `max_bytes` long, else none. Writing stops at the limit, so
// a small value nested deep, whose indentation grows with every level, costs no more than that.
[[nodiscard]] std::optional<std::string> write_pretty_within(const Json& value, std::size_t max_bytes);

}  // namespace larkspur::platform::json

// Reading JSON text from outside the program (a service's answer) into a generic value, with a
// nesting limit checked before any of the value is built and lone surrogate escapes tolerated.
#pragma once

#include "platform/json/json.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace larkspur::platform::json {

// Arrays and objects may nest this deep in a text read by parse_json; one level more is refused.
// The JSON library copies and compares values by recursion, safe at this depth; values far
// deeper would overflow the stack, so none is ever built.
inline constexpr std::size_t kMaxValueNesting = 256;

enum class ValueFault {
    NotJson,  // not a JSON text
    TooDeep,  // arrays and objects nest deeper than kMaxValueNesting
};

// The value of a whole JSON text (whitespace may surround it). A \u escape of a lone surrogate
// (U+D800 to U+DFFF outside a high-low pair) reads as U+FFFD instead of failing the text.
[[nodiscard]] std::expected<Json, ValueFault> parse_json(std::string_view text);

// The text with every \u escape of a lone surrogate inside a string replaced by "\ufffd", which
// has the same length; everything else, surrogate pairs included, is kept.
[[nodiscard]] std::string replace_lone_surrogate_escapes(std::string_view text);

}  // namespace larkspur::platform::json

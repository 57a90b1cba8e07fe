// Reading documents: the value at a dotted path and the text of a plain value.
#pragma once

#include "platform/json/json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace larkspur::services::trace {

using platform::json::Json;

// The value at a dotted path (empty segments kept), or null when nothing is there. Each segment
// is compared with the lower-cased member names, so a segment holding a capital finds nothing;
// of two names equal once lower-cased, the first in byte order wins. Arrays are never entered.
// Member names may hold full stops: a.b.c is found as a → b → c, a → "b.c", "a.b" → c or
// "a.b.c", the first of these that the document holds, in this order (nested names first).
[[nodiscard]] const Json* value_at_path(const Json& value, std::string_view path);

// "true"/"false", a number's JSON text, a non-empty string itself; nothing for the empty
// string, null, arrays and objects.
[[nodiscard]] std::optional<std::string> scalar_text(const Json& value);

// The text after the last `separator`, the whole text when there is none.
[[nodiscard]] std::string_view last_segment(std::string_view text, char separator);

}  // namespace larkspur::services::trace

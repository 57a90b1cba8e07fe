// The queries of a follow: the accessor of a field path and the exact or fragment query.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace larkspur::services::trace {

// c["seg"]["seg"]… for a dotted path (empty segments kept), with backslashes and double
// quotes escaped inside each segment.
[[nodiscard]] std::string sql_path(std::string_view path);

// The value of `text` when the whole of it is a finite decimal floating-point literal:
// optional sign, digits with an optional point and fraction (at least one digit), optional
// exponent. Infinity and NaN names, and literals that overflow, are not numbers.
[[nodiscard]] std::optional<double> decimal_number(std::string_view text);

}  // namespace larkspur::services::trace

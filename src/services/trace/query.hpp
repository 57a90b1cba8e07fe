// The queries of a follow: the accessor of a field path and the exact or fragment query.
#pragma once

#include "services/cosmos/cosmos.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspur::services::trace {

// c["seg"]["seg"]… for a dotted path (empty segments kept), with backslashes and double
// quotes escaped inside each segment.
[[nodiscard]] std::string sql_path(std::string_view path);

// The accessors of every way a document may write the path, member names holding full stops
// included, the one-member-per-segment form (sql_path) first: a.b.c gives c["a"]["b"]["c"],
// c["a"]["b.c"], c["a.b"]["c"] and c["a.b.c"]. Forms of more members than the scan walks into
// (three) are left out, but for the first.
[[nodiscard]] std::vector<std::string> sql_paths(std::string_view path);

// The query of one follow over `key_field` (spelt as the key entry stores it): the exact value,
// as a text and, when it reads as a number, as a number too; or, for the fragment search,
// string values containing it regardless of letter case. A path with a full stop is matched in
// each of its forms (sql_paths), the tests joined by OR.
[[nodiscard]] cosmos::Query follow_query(std::string_view key_field, std::string_view value, bool fragment);

// The value of `text` when the whole of it is a finite decimal floating-point literal:
// optional sign, digits with an optional point and fraction (at least one digit), optional
// exponent. Infinity and NaN names, and literals that overflow, are not numbers.
[[nodiscard]] std::optional<double> decimal_number(std::string_view text);

}  // namespace larkspur::services::trace

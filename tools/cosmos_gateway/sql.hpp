// The part of the Cosmos DB SQL dialect the gateway runs: exactly the query forms Larkspur sends,
// parsed into a Query and evaluated over the documents of one partition range.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace larkspur::tools::cosmos_gateway {

// The member names an accessor such as c["payload"]["id"] or c.payload.id walks, after the alias.
using Accessor = std::vector<std::string>;

// <accessor> = @parameter, or <accessor> = null when no parameter is named.
struct Comparison {
    Accessor accessor{};
    std::optional<std::string> parameter{};
    bool operator==(const Comparison&) const = default;
};

// IS_STRING(<accessor>) AND CONTAINS(<accessor>, @p, true)
struct FragmentTest {
    Accessor string_test{};            // the IS_STRING argument
    Accessor contains_target{};        // the first CONTAINS argument
    std::string contains_parameter{};  // the second
    bool operator==(const FragmentTest&) const = default;
};

enum class Filter {
    None,      // no WHERE clause
    Equals,    // WHERE <comparison> [OR <comparison>]...
    Fragment,  // WHERE <fragment test> [OR <fragment test>]..., each test in parentheses or not
};

struct Query {
    std::string alias{};                       // the name after FROM
    std::optional<Accessor> distinct_value{};  // SELECT DISTINCT VALUE <accessor>; absent for SELECT *
    Filter filter = Filter::None;
    std::vector<Comparison> comparisons{};  // Filter::Equals: one or more
    std::vector<FragmentTest> fragments{};  // Filter::Fragment: one or more
    bool operator==(const Query&) const = default;
};

using Parameters = std::map<std::string, nlohmann::json>;

// Fails with a "Syntax error, ..." text for anything outside the forms above.
[[nodiscard]] std::expected<Query, std::string> parse_query(std::string_view text);

// Every parameter the query names must be given.
[[nodiscard]] std::expected<void, std::string> check_parameters(const Query& query, const Parameters& parameters);

// The results of the query over one range's documents, in document order (DISTINCT keeps the
// first of equal values). The parameters have passed check_parameters.
std::vector<nlohmann::json> evaluate(const Query& query, const Parameters& parameters,
                                     const std::vector<nlohmann::json>& documents);

// Equality as the service compares JSON values: numbers by value (42 equals 42.0), no equality
// across types, arrays and objects member by member.
bool cosmos_equal(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace larkspur::tools::cosmos_gateway

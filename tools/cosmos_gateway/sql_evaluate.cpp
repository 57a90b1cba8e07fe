// Running a parsed query over the documents of one partition range.
#include <algorithm>
#include <cctype>

#include "tools/cosmos_gateway/sql.hpp"

namespace larkspur::tools::cosmos_gateway {
namespace {

// The value an accessor selects, or nullptr where the service would say "undefined".
const nlohmann::json* select(const nlohmann::json& document, const Accessor& accessor) {
    const nlohmann::json* value = &document;
    for (const auto& member : accessor) {
        if (!value->is_object()) return nullptr;
        auto it = value->find(member);
        if (it == value->end()) return nullptr;
        value = &*it;
    }
    return value;
}

// CONTAINS(..., true) folds letter case; ASCII folding is all the test data needs.
bool contains_ignoring_case(std::string_view text, std::string_view fragment) {
    auto fold = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    auto found = std::ranges::search(text, fragment, {}, fold, fold);
    return fragment.empty() || !found.empty();
}

bool comparison_holds(const Comparison& comparison, const Parameters& parameters, const nlohmann::json& document) {
    const nlohmann::json* value = select(document, comparison.accessor);
    if (value == nullptr) return false;
    return cosmos_equal(*value, comparison.parameter ? parameters.at(*comparison.parameter) : nlohmann::json(nullptr));
}

bool fragment_holds(const FragmentTest& test, const Parameters& parameters, const nlohmann::json& document) {
    const nlohmann::json* tested = select(document, test.string_test);
    const nlohmann::json* target = select(document, test.contains_target);
    const nlohmann::json& fragment = parameters.at(test.contains_parameter);
    return tested != nullptr && tested->is_string() && target != nullptr && target->is_string() &&
           fragment.is_string() &&
           contains_ignoring_case(target->get_ref<const std::string&>(), fragment.get_ref<const std::string&>());
}

bool matches(const Query& query, const Parameters& parameters, const nlohmann::json& document) {
    switch (query.filter) {
    case Filter::None:
        return true;
    case Filter::Equals:
        return std::ranges::any_of(query.comparisons, [&](const Comparison& comparison) {
            return comparison_holds(comparison, parameters, document);
        });
    case Filter::Fragment:
        return std::ranges::any_of(
            query.fragments, [&](const FragmentTest& test) { return fragment_holds(test, parameters, document); });
    }
    return false;
}

}  // namespace

bool cosmos_equal(const nlohmann::json& a, const nlohmann::json& b) {
    if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        return a.size() == b.size() &&
               std::ranges::equal(a, b, [](const auto& x, const auto& y) { return cosmos_equal(x, y); });
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (const auto& [key, value] : a.items()) {
            auto other = b.find(key);
            if (other == b.end() || !cosmos_equal(value, *other)) return false;
        }
        return true;
    }
    return a == b;
}

std::vector<nlohmann::json> evaluate(const Query& query, const Parameters& parameters,
                                     const std::vector<nlohmann::json>& documents) {
    std::vector<nlohmann::json> results;
    for (const auto& document : documents) {
        if (!matches(query, parameters, document)) continue;
        if (!query.distinct_value) {
            results.push_back(document);
            continue;
        }
        const nlohmann::json* value = select(document, *query.distinct_value);
        if (value == nullptr) continue;
        auto seen =
            std::ranges::any_of(results, [&](const nlohmann::json& result) { return cosmos_equal(result, *value); });
        if (!seen) results.push_back(*value);
    }
    return results;
}

}  // namespace larkspur::tools::cosmos_gateway

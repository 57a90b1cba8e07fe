// Version parsing and comparison for the update check.
#include "update_check/version.hpp"

#include <limits>

namespace larkspur::update_check {
namespace {

std::optional<std::uint32_t> parse_number(std::string_view part) {
    if (part.starts_with('+')) part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// The text up to the next "." (all of it when there is none); `rest` moves past the ".".
// Gives none when `rest` is already used up, so a missing part is told from an empty one.
std::optional<std::string_view> next_part(std::optional<std::string_view>& rest) {
    if (!rest) return std::nullopt;
    const std::string_view text = *rest;
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) {
        rest.reset();
        return text;
    }
    rest = text.substr(dot + 1);
    return text.substr(0, dot);
}

}  // namespace

std::optional<VersionTriple> parse_version(std::string_view text) {
    while (text.starts_with('v')) text.remove_prefix(1);
    std::optional<std::string_view> rest = text;
    const auto major_part = next_part(rest);
    const auto minor_part = next_part(rest);
    auto patch_part = next_part(rest);
    if (!major_part || !minor_part || !patch_part) return std::nullopt;
    patch_part = patch_part->substr(0, patch_part->find_first_of("+-"));
    if (patch_part->empty()) return std::nullopt;

    const auto major = parse_number(*major_part);
    const auto minor = parse_number(*minor_part);
    const auto patch = parse_number(*patch_part);
    if (!major || !minor || !patch) return std::nullopt;
    return VersionTriple{.major = *major, .minor = *minor, .patch = *patch};
}

bool is_newer(std::string_view latest, std::string_view current) {
    const auto latest_version = parse_version(latest);
    const auto current_version = parse_version(current);
    if (!latest_version || !current_version) return false;
    return *latest_version > *current_version;
}

}  // namespace larkspur::update_check

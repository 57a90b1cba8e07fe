// Release version texts: parsing a "major.minor.patch" text and telling whether one is newer.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspur::update_check {

struct VersionTriple {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    auto operator<=>(const VersionTriple&) const = default;
};

// Leading lower-case "v"s are dropped; the patch part counts only up to its first "+" or "-";
// parts after the third are ignored. Anything else that is not three unsigned 32-bit decimal
// numbers (an optional "+" and digits only) gives none.
[[nodiscard]] std::optional<VersionTriple> parse_version(std::string_view text);

// True exactly when both parse and `latest` is greater than `current`.
[[nodiscard]] bool is_newer(std::string_view latest, std::string_view current);

}  // namespace larkspur::update_check

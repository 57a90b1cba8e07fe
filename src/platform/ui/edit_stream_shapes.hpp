// The skeleton of new subtrees: what the edit stream writer compares to find elements of one
// shape. Internal to the writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace larkspur::platform::ui {

// A skeleton token: its kind in the top four bits, a table number or count below.
inline constexpr std::uint32_t kIndexMask = 0x0FFFFFFF;
inline constexpr std::uint32_t kElementToken = 1u << 28;  // | tag
inline constexpr std::uint32_t kCountToken = 2u << 28;    // | attribute count
inline constexpr std::uint32_t kNameToken = 3u << 28;     // | attribute name
inline constexpr std::uint32_t kClassToken = 4u << 28;    // | class value
inline constexpr std::uint32_t kValueToken = 5u << 28;    // another attribute's value: the instance's
inline constexpr std::uint32_t kTextToken = 6u << 28;     // a text node: its text the instance's
inline constexpr std::uint32_t kListenToken = 7u << 28;   // | event
inline constexpr std::uint32_t kCloseToken = 8u << 28;

inline constexpr std::uint32_t token_kind(std::uint32_t token) { return token & ~kIndexMask; }

// The text of a JSON string as the writer writes it, quotes and escapes taken off.
std::string unquoted(std::string_view quoted);

// Whether two texts are equal. The writer compares a tag, a name or a class with the shape's
// tens of thousands of times a page, nearly all of them under 17 bytes: those are compared
// here with a load from each end, overlapping, and without a branch on the bytes, rather than
// through a call to memcmp.
inline bool same_text(std::string_view a, std::string_view b) {
    const std::size_t size = a.size();
    if (size != b.size()) return false;
    const auto differs = [&](std::size_t at, auto word) {
        auto other = word;
        std::memcpy(&word, a.data() + at, sizeof word);
        std::memcpy(&other, b.data() + at, sizeof other);
        return word ^ other;
    };
    if (size >= 8) {
        if (size > 16) return std::memcmp(a.data(), b.data(), size) == 0;
        return (differs(0, std::uint64_t{}) | differs(size - 8, std::uint64_t{})) == 0;
    }
    if (size >= 4) return (differs(0, std::uint32_t{}) | differs(size - 4, std::uint32_t{})) == 0;
    if (size == 0) return true;
    return (differs(0, char{}) | differs(size / 2, char{}) | differs(size - 1, char{})) == 0;
}

inline constexpr std::uint64_t kSkeletonSeed = 0x243F6A8885A308D3ull;

inline constexpr std::uint64_t mix_skeleton(std::uint64_t hash, std::uint64_t token) {
    hash = (hash ^ token) * 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 31);
}

}  // namespace larkspur::platform::ui

// The skeleton of new subtrees: what the edit stream writer compares to find elements of one
// shape. Internal to the writer.
#pragma once

#include <cstdint>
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

inline constexpr std::uint64_t kSkeletonSeed = 0x243F6A8885A308D3ull;

inline constexpr std::uint64_t mix_skeleton(std::uint64_t hash, std::uint64_t token) {
    hash = (hash ^ token) * 0x9E3779B97F4A7C15ull;
    return hash ^ (hash >> 31);
}

}  // namespace larkspur::platform::ui

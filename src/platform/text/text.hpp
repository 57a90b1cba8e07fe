// Text rules shared by the whole program: UTF-8 decoding, Unicode trimming and lower-casing,
// byte-wise order, and counting or cutting by Unicode scalar values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace larkspur::platform::text {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// One decoded scalar value and the number of bytes it took (at least 1).
struct Decoded {
    char32_t scalar = kReplacementCharacter;
    std::size_t length = 1;
    bool operator==(const Decoded&) const = default;
};

// Decodes the scalar value that starts `bytes`, which must not be empty. An invalid or cut
// sequence gives U+FFFD over its longest valid prefix (at least one byte), as browsers do.
[[nodiscard]] Decoded decode_one(std::string_view bytes);

// Bytes as valid UTF-8, every invalid sequence replaced by U+FFFD.
[[nodiscard]] std::string to_valid_utf8(std::string_view bytes);
[[nodiscard]] std::u32string to_scalars(std::string_view bytes);
void append_utf8(std::string& out, char32_t scalar);

// The Unicode White_Space property.
[[nodiscard]] bool is_white_space(char32_t scalar);

// Leading and trailing White_Space characters removed.
[[nodiscard]] std::string trim(std::string_view text);
[[nodiscard]] bool is_blank(std::string_view text);

// Unicode default lower-casing (full mappings, final sigma in context).
[[nodiscard]] std::string to_lower(std::string_view text);

// ASCII letters only; everything else unchanged.
[[nodiscard]] std::string ascii_lower(std::string_view text);
[[nodiscard]] bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

[[nodiscard]] std::size_t scalar_count(std::string_view text);
// The first `count` scalar values of `text` (all of it when shorter).
[[nodiscard]] std::string first_scalars(std::string_view text, std::size_t count);

// A text as a screen shows it: at most `limit` scalar values; a longer one becomes its first
// `limit` - 1 and "…". Reads no further than the cut, so a value of megabytes costs what a short
// one does. Whoever uses the value keeps the whole text; only what is drawn is cut.
inline constexpr std::size_t kShownTextScalars = 160;
// Error texts, which may quote values and the service's message, get more room.
inline constexpr std::size_t kShownErrorScalars = 1000;
[[nodiscard]] std::string shown_text(std::string_view text, std::size_t limit = kShownTextScalars);

// A size in bytes as error texts name a limit: "16 MiB", "64 KiB", "100 bytes".
[[nodiscard]] std::string size_text(std::size_t bytes);

// Byte-wise order on UTF-8 bytes, a prefix first. std::string's own operator< already compares
// this way (char_traits<char> compares as unsigned char); this names the rule at call sites.
[[nodiscard]] inline bool byte_less(std::string_view a, std::string_view b) { return a < b; }

}  // namespace larkspur::platform::text

// UTF-8 decoding and the Unicode helpers, the last two over ICU.
#include "platform/text/text.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

namespace larkspur::platform::text {
namespace {

bool in_range(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// The allowed range of the second byte for a given lead byte (RFC 3629 table).
bool second_byte_ok(unsigned char lead, unsigned char second) {
    switch (lead) {
    case 0xE0:
        return in_range(second, 0xA0, 0xBF);
    case 0xED:
        return in_range(second, 0x80, 0x9F);
    case 0xF0:
        return in_range(second, 0x90, 0xBF);
    case 0xF4:
        return in_range(second, 0x80, 0x8F);
    default:
        return in_range(second, 0x80, 0xBF);
    }
}

std::u16string to_utf16(std::string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decode_one(text.substr(i));
        i += d.length;
        if (d.scalar >= 0x10000) {
            const char32_t v = d.scalar - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(d.scalar));
        }
    }
    return out;
}

std::string from_utf16(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        append_utf8(out, unit);
    }
    return out;
}

}  // namespace

Decoded decode_one(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return {lead, 1};
    std::size_t need = 0;
    char32_t scalar = 0;
    if (in_range(lead, 0xC2, 0xDF)) {
        need = 1;
        scalar = lead & 0x1F;
    } else if (in_range(lead, 0xE0, 0xEF)) {
        need = 2;
        scalar = lead & 0x0F;
    } else if (in_range(lead, 0xF0, 0xF4)) {
        need = 3;
        scalar = lead & 0x07;
    } else {
        return {};
    }
    std::size_t used = 1;
    for (; used <= need; ++used) {
        if (used >= bytes.size()) return {kReplacementCharacter, used};
        const auto next = static_cast<unsigned char>(bytes[used]);
        const bool ok = used == 1 ? second_byte_ok(lead, next) : in_range(next, 0x80, 0xBF);
        if (!ok) return {kReplacementCharacter, used};
        scalar = (scalar << 6) | (next & 0x3F);
    }
    return {scalar, used};
}

void append_utf8(std::string& out, char32_t scalar) {
    if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) scalar = kReplacementCharacter;
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const Decoded d = decode_one(bytes.substr(i));
        if (d.scalar == kReplacementCharacter) {
            append_utf8(out, d.scalar);
        } else {
            out.append(bytes.substr(i, d.length));
        }
        i += d.length;
    }
    return out;
}

std::u32string to_scalars(std::string_view bytes) {
    std::u32string out;
    for (std::size_t i = 0; i < bytes.size();) {
        const Decoded d = decode_one(bytes.substr(i));
        out.push_back(d.scalar);
        i += d.length;
    }
    return out;
}

bool is_white_space(char32_t scalar) { return u_isUWhiteSpace(static_cast<UChar32>(scalar)) != 0; }

std::string trim(std::string_view text) {
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decode_one(text.substr(i));
        const bool white = d.scalar != kReplacementCharacter && is_white_space(d.scalar);
        if (!white) {
            if (begin == text.size()) begin = i;
            end = i + d.length;
        }
        i += d.length;
    }
    if (begin == text.size()) return {};
    return std::string(text.substr(begin, end - begin));
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

std::string to_lower(std::string_view text) {
    const std::u16string source = to_utf16(text);
    std::u16string lowered(source.size() + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strToLower(
            reinterpret_cast<UChar*>(lowered.data()), static_cast<int32_t>(lowered.size()),
            reinterpret_cast<const UChar*>(source.data()), static_cast<int32_t>(source.size()), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            lowered.assign(static_cast<std::size_t>(length), u'\0');
            continue;
        }
        if (U_FAILURE(status)) return std::string(text);
        lowered.resize(static_cast<std::size_t>(length));
        return from_utf16(lowered);
    }
    return std::string(text);
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

std::size_t scalar_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) i += decode_one(text.substr(i)).length;
    return count;
}

std::string first_scalars(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t taken = 0; i < text.size() && taken < count; ++taken) {
        i += decode_one(text.substr(i)).length;
    }
    return std::string(text.substr(0, i));
}

std::string shown_text(std::string_view text, std::size_t limit) {
    if (limit == 0) return {};
    std::size_t cut = 0;  // where the first limit - 1 scalar values end
    std::size_t i = 0;
    for (std::size_t taken = 0; i < text.size(); ++taken) {
        if (taken == limit) return std::string(text.substr(0, cut)) + "\u2026";
        if (taken + 1 == limit) cut = i;
        i += decode_one(text.substr(i)).length;
    }
    return std::string(text);
}

std::string size_text(std::size_t bytes) {
    if (bytes > 0 && bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes > 0 && bytes % (std::size_t{1} << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace larkspur::platform::text

// Tests of the UTF-8 and Unicode text helpers.
#include "platform/text/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspur::platform::text {
namespace {

struct Case {
    std::string input;
    std::string expected;
};

TEST(ToValidUtf8, ReplacesEachMaximalInvalidSubpart) {
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},  // cut three-byte sequence: one U+FFFD
        {"\xE2\x82"
         "A",
         "\xEF\xBF\xBD"
         "A"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // over-long lead: one per byte
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(to_valid_utf8(c.input), c.expected) << c.input;
}

TEST(Trim, RemovesUnicodeWhiteSpaceOnly) {
    const Case cases[] = {
        {"  a b  ", "a b"},
        {"\t\r\n x \n", "x"},
        {"\xC2\xA0"
         "x"
         "\xE2\x80\x83",
         "x"},  // no-break space, em space
        {"\xE3\x80\x80"
         "x",
         "x"},  // ideographic space
        {"\xE2\x80\x8B"
         "x",
         "\xE2\x80\x8B"
         "x"},  // zero width space is not White_Space
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(trim(c.input), c.expected) << c.input;
    EXPECT_TRUE(is_blank(" \xC2\xA0 "));
    EXPECT_FALSE(is_blank(" . "));
}

TEST(ToLower, FollowsUnicodeDefaultRules) {
    const Case cases[] = {
        {"CorrelationId", "correlationid"},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},                                // ÉTÉ -> été
        {"\xC4\xB0", "i\xCC\x87"},                                                 // İ -> i + combining dot
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // final sigma
        {"already lower 123", "already lower 123"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_lower(c.input), c.expected) << c.input;
}

TEST(AsciiCase, LeavesNonAsciiAlone) {
    EXPECT_EQ(ascii_lower("ABC\xC3\x89"), "abc\xC3\x89");
    EXPECT_TRUE(equals_ignore_ascii_case("Failed", "fAILED"));
    EXPECT_FALSE(equals_ignore_ascii_case("\xC3\x89", "\xC3\xA9"));
}

TEST(Scalars, CountAndCutByScalarValue) {
    EXPECT_EQ(scalar_count("a\xC3\xA9\xF0\x9F\x98\x80"), 3u);
    EXPECT_EQ(scalar_count("\xFF\xFF"), 2u);
    EXPECT_EQ(first_scalars("a\xC3\xA9"
                            "b",
                            2),
              "a\xC3\xA9");
    EXPECT_EQ(first_scalars("ab", 5), "ab");
    EXPECT_EQ(to_scalars("a\xC3\xA9"), std::u32string(U"a\u00E9"));
}

struct ShownCase {
    std::string text;
    std::size_t limit;
    std::string shown;
};

TEST(ShownText, CutsLongTextsAtAScalarBoundaryWithAnEllipsis) {
    const std::vector<ShownCase> cases = {
        {.text = "", .limit = 3, .shown = ""},
        {.text = "abc", .limit = 3, .shown = "abc"},
        {.text = "abcd", .limit = 3, .shown = "ab\u2026"},
        {.text = "ab", .limit = 1, .shown = "\u2026"},
        {.text = "ab", .limit = 0, .shown = ""},
        // Multi-byte characters count once and are never split.
        {.text = "\u00E9\u00E9\u00E9", .limit = 3, .shown = "\u00E9\u00E9\u00E9"},
        {.text = "\u00E9\U0001F600\u00E9\u00E9", .limit = 3, .shown = "\u00E9\U0001F600\u2026"},
    };
    for (const ShownCase& c : cases) {
        EXPECT_EQ(shown_text(c.text, c.limit), c.shown) << c.text << " / " << c.limit;
    }
}

TEST(ShownText, AValueOfMegabytesShowsItsFirstCharacters) {
    const std::string huge(1536 * 1024, 'x');
    const std::string shown = shown_text(huge);
    EXPECT_EQ(scalar_count(shown), kShownTextScalars);
    EXPECT_EQ(shown, std::string(kShownTextScalars - 1, 'x') + "\u2026");
    EXPECT_EQ(shown_text(std::string(kShownTextScalars, 'y')), std::string(kShownTextScalars, 'y'));
}

TEST(ByteOrder, ComparesUnsignedBytesPrefixFirst) {
    EXPECT_TRUE(byte_less("a", "ab"));
    EXPECT_TRUE(byte_less("Z", "a"));
    EXPECT_TRUE(byte_less("z", "\xC3\xA9"));  // a high byte sorts after ASCII
    EXPECT_FALSE(byte_less("b", "b"));
}

TEST(SizeText, NamesWholeMebibytesAndKibibytes) {
    EXPECT_EQ(size_text(std::size_t{16} << 20), "16 MiB");
    EXPECT_EQ(size_text(std::size_t{64} << 10), "64 KiB");
    EXPECT_EQ(size_text((std::size_t{1} << 20) + 1024), "1025 KiB");
    EXPECT_EQ(size_text(1000), "1000 bytes");
    EXPECT_EQ(size_text(0), "0 bytes");
}

}  // namespace
}  // namespace larkspur::platform::text

// Tests of the value shapes the discovery looks for: identifiers, timestamps, system properties.
#include "services/discover/discovery.hpp"
#include "services/discover/field_candidates.hpp"

#include <gtest/gtest.h>

namespace larkspur::services::discover {
namespace {

struct ShapeCase {
    std::string text;
    bool expected;
};

TEST(LooksLikeId, FollowsLengthDigitAndAlphabetRules) {
    const ShapeCase cases[] = {
        {"3f2a9c1e-77b0-4c2d", true},   // hexadecimal with dashes, 18 bytes
        {"3f2a9c1e-77b0-4c", true},     // 16 bytes
        {"3f2a9c1e-77b0-4", false},     // 15 bytes with a dash
        {"3F2A9C1E77B0", true},         // hexadecimal without dash, 12 bytes
        {"3f2a9c1e77b", false},         // 11 bytes
        {"ORD20240117X9", true},        // letters and digits, 13 bytes
        {"ORD2024011X9", true},         // 12 bytes
        {"ORD202401X9", false},         // 11 bytes
        {"2024-01-17", false},          // a date: too short
        {"pending-review", false},      // no digit
        {"abcdefabcdef", false},        // hexadecimal but no digit
        {"1234567", false},             // shorter than 8 bytes
        {"12345678", false},            // 8 hexadecimal bytes, fewer than 12
        {"ord-2024-0117-x9", false},    // dash next to non-hexadecimal letters
        {"order_000000000001", false},  // underscore
        {"c3f2a9c1e77b0 ", false},      // trailing space
        {"caf\xC3\xA9"
         "12345678",
         false},                                         // non-ASCII letter
        {"550e8400-e29b-41d4-a716-446655440000", true},  // a UUID
    };
    for (const ShapeCase& c : cases) EXPECT_EQ(looks_like_id(c.text), c.expected) << c.text;
}

TEST(TimestampShape, DatesAndEpochNumbersInRange) {
    const ShapeCase cases[] = {
        {"2024-01-17T08:00:00Z", true},
        {"2024-01-17", true},
        {"2024-01-1", false},  // 9 bytes
        {"2024-01-xx", true},  // bytes after the second dash are not looked at
        {"2024/01/17", false},
        {"24-01-2017", false},
        {"999999999", false},  // too small for seconds
        {"1000000000", true},
        {"1700000000", true},
        {"+1700000000", true},
        {"4000000000", true},
        {"4000000001", false},  // between the seconds and milliseconds ranges
        {"999999999999", false},
        {"1000000000000", true},
        {"1700000000000", true},
        {"4000000000000", true},
        {"4000000000001", false},
        {"0001700000000", true},  // leading zeros keep the value
        {"1700000000.5", false},
        {"-1700000000", false},
        {"+", false},
        {"-", false},
        {"", false},
        {" 1700000000", false},
        {"99999999999999999999", false},  // does not fit 64 bits
    };
    for (const ShapeCase& c : cases) EXPECT_EQ(has_timestamp_shape(c.text), c.expected) << c.text;
}

TEST(SystemProperty, WholeTopLevelNamesOnly) {
    for (const char* name : {"_ts", "_rid", "_lsn", "_self", "_etag", "_attachments"}) {
        EXPECT_TRUE(is_system_property(name)) << name;
    }
    for (const char* name : {"meta._ts", "_TS", "_ts2", "ts", "_id", ""})
        EXPECT_FALSE(is_system_property(name)) << name;
}

}  // namespace
}  // namespace larkspur::services::discover

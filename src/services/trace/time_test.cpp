// Tests of reading order-by values as instants and of the time and gap texts.
#include "services/trace/time.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace larkspur::services::trace {
namespace {

// 2023-11-14T22:13:20Z
constexpr std::int64_t kInstant = 1'700'000'000'000;

struct TimeCase {
    Json value;
    std::optional<std::int64_t> expected;
};

TEST(EventTime, ReadsDateTimeTextsInOrder) {
    const TimeCase cases[] = {
        // RFC 3339 with its zone, converted to UTC
        {"2023-11-14T22:13:20.123+02:00", kInstant - 7'200'000 + 123},
        {"2023-11-14T22:13:20.123-01:30", kInstant + 5'400'000 + 123},
        {"2023-11-14T22:13:20Z", kInstant},
        {"2023-11-14t22:13:20z", kInstant},
        {"2023-11-14 22:13:20Z", kInstant},
        {"2023-11-14T22:13:20.123456789Z", kInstant + 123},  // below the millisecond dropped
        // zone-less forms, read as UTC
        {"2023-11-14T22:13:20.123", kInstant + 123},
        {"2023-11-14 22:13:20.123", kInstant + 123},
        {"2023-11-14T22:13:20", kInstant},
        {"2023-11-14 22:13:20", kInstant},
        {"2023-11-14T22:13:20.5", kInstant + 500},
        // a date alone: midnight UTC
        {"2023-11-14", kInstant - 80'000'000},
        // before 1970 the dropped digits still round toward the earlier instant
        {"1969-12-31T23:59:59.9999Z", -1},
        // not a date-time in any accepted form
        {"2023-02-30", std::nullopt},
        {"2023-11-14T24:00:00Z", std::nullopt},
        {"2023-11-14T22:13Z", std::nullopt},
        {"2023-11-14T22:13:20.Z", std::nullopt},
        {"2023-11-14T22:13:20+0200", std::nullopt},
        {"2023-11-14t22:13:20", std::nullopt},
        {"2023-11-14T22:13:20Z trailing", std::nullopt},
        {" 2023-11-14", std::nullopt},
        {"14/11/2023", std::nullopt},
    };
    for (const TimeCase& c : cases) EXPECT_EQ(event_time(c.value), c.expected) << c.value.dump();
}

TEST(EventTime, ReadsCountsInTheSecondsAndMillisecondsWindows) {
    const TimeCase cases[] = {
        {"1700000000", kInstant},
        {"1700000000000", kInstant},
        {"+1700000000", kInstant},
        {"1000000000", 1'000'000'000'000},
        {"999999999", std::nullopt},  // below the seconds window
        {"4000000000", 4'000'000'000'000},
        {"4000000001", std::nullopt},  // above the seconds window, below the milliseconds one
        {"-1700000000", std::nullopt},
        {"+-1700000000", std::nullopt},
        {"1700000000.5", std::nullopt},
        {" 1700000000", std::nullopt},
        {"99999999999999999999", std::nullopt},  // overflows 64 bits
        {"", std::nullopt},
        {1700000000, kInstant},
        {1700000000000, kInstant},
        {1700000000.9, kInstant},  // fractions of a second dropped
        {4000000000000, 4'000'000'000'000},
        {4000000000001, std::nullopt},
        {999999999999, std::nullopt},
        {-1700000000, std::nullopt},
        {1e30, std::nullopt},
        {Json::parse("18446744073709551615"), std::nullopt},
        {true, std::nullopt},
        {nullptr, std::nullopt},
        {Json::array({1700000000}), std::nullopt},
    };
    for (const TimeCase& c : cases) EXPECT_EQ(event_time(c.value), c.expected) << c.value.dump();
    EXPECT_EQ(event_time(Json(std::nan(""))), std::nullopt);
}

TEST(SaturatingTruncate, TruncatesTowardZeroAndSaturates) {
    EXPECT_EQ(saturating_truncate(-1.9), -1);
    EXPECT_EQ(saturating_truncate(1.9), 1);
    EXPECT_EQ(saturating_truncate(std::nan("")), 0);
    EXPECT_EQ(saturating_truncate(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturating_truncate(-1e300), std::numeric_limits<std::int64_t>::min());
}

TEST(EventTimeText, PrintsMonthDayAndTimeInUtc) {
    EXPECT_EQ(event_time_text(kInstant + 123), "11-14 22:13:20.123");
    EXPECT_EQ(event_time_text(0), "01-01 00:00:00.000");
    EXPECT_EQ(event_time_text(-1), "12-31 23:59:59.999");
    EXPECT_EQ(event_time_text(std::numeric_limits<std::int64_t>::max()), "");
    EXPECT_EQ(event_time_text(std::numeric_limits<std::int64_t>::min()), "");
}

TEST(GapText, PicksTheUnitAndRoundsToTenths) {
    const std::pair<std::int64_t, std::string> cases[] = {
        {1, "+1ms"},         {999, "+999ms"},     {1000, "+1.0s"},      {1250, "+1.2s"},        {59'999, "+60.0s"},
        {60'000, "+1.0min"}, {90'000, "+1.5min"}, {5'400'000, "+1.5h"}, {86'399'999, "+24.0h"}, {172'800'000, "+2.0d"},
    };
    for (const auto& [ms, expected] : cases) EXPECT_EQ(gap_text(ms), expected) << ms;
}

}  // namespace
}  // namespace larkspur::services::trace

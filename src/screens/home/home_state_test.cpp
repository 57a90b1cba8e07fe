// The age of a scan and the test that offers the Data Reader grant.
#include "screens/home/home_state.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace larkspur::screens::home {
namespace {

// Each age is subtracted from a fixed now, so an age of -5 is a scan time 5 s in the future and
// reads "just now".
TEST(AgeText, BandsOfMinutesHoursAndDays) {
    constexpr std::int64_t kNow = 1'700'000'000;
    const struct {
        std::int64_t age;
        const char* text;
    } cases[] = {
        {0, "just now"},    {59, "just now"},  {60, "1m ago"},   {3599, "59m ago"},           {3600, "1h ago"},
        {86399, "23h ago"}, {86400, "1d ago"}, {-5, "just now"}, {10 * 86400 + 5, "10d ago"},
    };
    for (const auto& c : cases) EXPECT_EQ(age_text(kNow - c.age, kNow), c.text) << c.age;
}

// The `int64` minimum is 2^63 + now seconds back, counted exactly in unsigned. The maximum is in
// the future.
TEST(AgeText, AnyStoredTimeGivesATextWithoutOverflow) {
    constexpr std::int64_t kNow = 1'700'000'000;
    EXPECT_EQ(age_text(std::numeric_limits<std::int64_t>::min(), kNow), "106751991186976d ago");
    EXPECT_EQ(age_text(std::numeric_limits<std::int64_t>::max(), kNow), "just now");
}

// Only a Failed status is checked for "403", as a plain substring.
TEST(NeedsGrant, OnlyAFailureWhoseTextHolds403) {
    const struct {
        ScanStatus status;
        bool grant;
    } cases[] = {
        {{ScanStatus::Failed{"query_items: 403 Forbidden"}}, true},
        {{ScanStatus::Failed{"request 14035 refused"}}, true},  // inside a longer number too
        {{ScanStatus::Failed{"query_items: 500 Internal"}}, false},
        {{ScanStatus::Failed{""}}, false},
        {{ScanStatus::Ready{}}, false},
        {{ScanStatus::Sampling{}}, false},
        {{ScanStatus::Idle{}}, false},
    };
    // On a mismatch, the variant index tells which state the case held.
    for (const auto& c : cases) EXPECT_EQ(needs_grant(c.status), c.grant) << c.status.state.index();
}

}  // namespace
}  // namespace larkspur::screens::home

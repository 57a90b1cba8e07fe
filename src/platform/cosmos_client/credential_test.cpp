// Reading the token output of az and azd, their expiry times, and when a token is fetched again.
#include "platform/cosmos_client/credential.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

namespace larkspur::platform::cosmos_client {
namespace {

using namespace std::chrono;

TEST(ReadAzToken, TakesTheTokenAndItsExpiry) {
    auto token = read_az_token(R"({"accessToken": "abc", "expiresOn": "2030-01-01 00:00:00.000000",
                                   "expires_on": 1893456000, "tokenType": "Bearer"})");
    ASSERT_TRUE(token.has_value()) << token.error();
    EXPECT_EQ(token->secret, "abc");
    EXPECT_EQ(token->expires_on, system_clock::time_point(seconds(1893456000)));

    auto text_expiry = read_az_token(R"({"accessToken": "abc", "expires_on": "1893456000"})");
    ASSERT_TRUE(text_expiry.has_value());
    EXPECT_EQ(text_expiry->expires_on, system_clock::time_point(seconds(1893456000)));
}

// The local time zone set for the life of the object, then put back.
class ScopedTimeZone {
 public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (m_old) {
            ::setenv("TZ", m_old->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
    std::optional<std::string> m_old;
};

constexpr std::int64_t k2030 = 1893456000;    // 2030-01-01 00:00:00 UTC
constexpr std::int64_t kLatest = 7258118400;  // 2200-01-01 00:00:00 UTC, the latest expiry kept

// Every form of expiry the CLI has printed, and the ones out of range; times in a zone two
// hours east of UTC.
TEST(ReadAzToken, ReadsTheExpiryInEachFormAndClampsItsRange) {
    ScopedTimeZone zone("<+02>-2");
    struct Case {
        std::string fields;
        std::optional<std::int64_t> seconds;
    };
    const Case cases[] = {
        {R"("expires_on": 1893456000)", k2030},
        {R"("expires_on": "1893456000")", k2030},
        {R"("expires_on": 1893456000.75)", k2030},
        {R"("expires_on": 1893456000, "expiresOn": "2031-01-01 00:00:00.000000")", k2030},
        {R"("expiresOn": "2030-01-01 02:00:00.123456")", k2030},
        {R"("expiresOn": "2030-01-01 02:00:00")", k2030},
        {R"("expires_on": "soon", "expiresOn": "2030-01-01 02:00:00")", k2030},
        {R"("expires_on": 99999999999999)", kLatest},
        {R"("expires_on": 18446744073709551615)", kLatest},
        {R"("expires_on": "99999999999999999999999")", kLatest},
        {R"("expires_on": 1e300)", kLatest},
        {R"("expiresOn": "9999-12-31 23:59:59")", kLatest},
        {R"("expires_on": -5)", 0},
        {R"("expires_on": -1e300)", 0},
        {R"("expires_on": "-5")", std::nullopt},
        {R"("expires_on": "soon")", std::nullopt},
        {R"("expires_on": null)", std::nullopt},
        {R"("expiresOn": "2030-01-01T02:00:00Z")", std::nullopt},
        {R"("expiresOn": "2030-02-30 02:00:00")", std::nullopt},
        {R"("expiresOn": "2030-01-01 02:00:00.")", std::nullopt},
        {R"("expiresOn": 1893456000)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string output = R"({"accessToken": "abc")" + (c.fields.empty() ? "" : ", " + c.fields) + "}";
        auto token = read_az_token(output);
        ASSERT_TRUE(token.has_value()) << output;
        EXPECT_EQ(token->secret, "abc");
        if (c.seconds) {
            EXPECT_EQ(token->expires_on, system_clock::time_point(seconds(*c.seconds))) << output;
        } else {
            EXPECT_EQ(token->expires_on, std::nullopt) << output;
        }
    }
}

TEST(ParseCliLocalTime, FollowsTheLocalZone) {
    for (const auto& [zone, offset] : std::vector<std::pair<const char*, int>>{{"UTC0", 0}, {"<-05>5", -5}}) {
        ScopedTimeZone scoped(zone);
        auto parsed = parse_cli_local_time("2030-01-01 00:00:00.5");
        ASSERT_TRUE(parsed.has_value()) << zone;
        EXPECT_EQ(parsed->time_since_epoch().count(), k2030 - offset * 3600) << zone;
    }
}

TEST(RefreshTime, FiveMinutesBeforeTheExpiryOrAfterTheFetchWhenItIsUnknown) {
    const system_clock::time_point fetched{seconds(k2030)};
    const system_clock::time_point expiry = fetched + hours(1);
    EXPECT_EQ(refresh_time({.secret = "t", .expires_on = expiry}, fetched), expiry - minutes(5));
    EXPECT_EQ(refresh_time({.secret = "t", .expires_on = std::nullopt}, fetched), fetched + minutes(5));
    // Already within the margin: fetched again for the next request.
    EXPECT_LT(refresh_time({.secret = "t", .expires_on = fetched + minutes(2)}, fetched), fetched);
}

TEST(ReadTokens, UnreadableOutputNamesNoPartOfIt) {
    for (const auto* output : {"", "secret-looking-text", "[\"secret-looking-text\"]", R"({"accessToken": 5})",
                               R"({"token": "secret-looking-text"})"}) {
        auto token = read_az_token(output);
        ASSERT_FALSE(token.has_value()) << output;
        EXPECT_EQ(token.error().find("secret-looking-text"), std::string::npos);
    }
    EXPECT_FALSE(read_azd_token(R"({"accessToken": "secret-looking-text"})").has_value());
}

TEST(ReadTokens, AnEmptyOrBlankTokenIsRefused) {
    for (const std::string quoted : {R"("")", R"(" ")", R"("\t\n")"}) {
        EXPECT_EQ(read_az_token(R"({"accessToken": )" + quoted + R"(, "expires_on": 4070908800})"),
                  std::unexpected(std::string("az printed an empty token")))
            << quoted;
        EXPECT_EQ(read_azd_token(R"({"token": )" + quoted + R"(, "expiresOn": "2099-01-01T00:00:00Z"})"),
                  std::unexpected(std::string("azd printed an empty token")))
            << quoted;
    }
}

TEST(ReadAzdToken, TakesTheTokenAndItsExpiry) {
    auto token = read_azd_token(R"({"token": "xyz", "expiresOn": "2030-01-01T00:00:00Z"})");
    ASSERT_TRUE(token.has_value()) << token.error();
    EXPECT_EQ(token->secret, "xyz");
    EXPECT_EQ(token->expires_on, system_clock::time_point(seconds(1893456000)));

    auto far = read_azd_token(R"({"token": "xyz", "expiresOn": "9999-12-31T23:59:59Z"})");
    ASSERT_TRUE(far.has_value());
    EXPECT_EQ(far->expires_on, system_clock::time_point(seconds(kLatest)));
    auto unreadable = read_azd_token(R"({"token": "xyz", "expiresOn": "tomorrow"})");
    ASSERT_TRUE(unreadable.has_value());
    EXPECT_EQ(unreadable->expires_on, std::nullopt);
}

TEST(ParseRfc3339, Table) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> seconds;
    };
    const Case cases[] = {
        {"2030-01-01T00:00:00Z", 1893456000},
        {"2030-01-01t00:00:00z", 1893456000},
        {"2030-01-01T00:00:00.1234567Z", 1893456000},
        {"2030-01-01T02:30:00+02:30", 1893456000},
        {"2029-12-31T23:00:00-01:00", 1893456000},
        {"1970-01-01T00:00:00Z", 0},
        {"2030-01-01T00:00:00", std::nullopt},
        {"2030-02-30T00:00:00Z", std::nullopt},
        {"2030-01-01T24:00:00Z", std::nullopt},
        {"2030-01-01T00:00:00.Z", std::nullopt},
        {"2030-1-01T00:00:00Z", std::nullopt},
        {"2030-01-01T00:00:00Z trailing", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto parsed = parse_rfc3339(c.text);
        if (c.seconds) {
            ASSERT_TRUE(parsed.has_value()) << c.text;
            EXPECT_EQ(parsed->time_since_epoch().count(), *c.seconds) << c.text;
        } else {
            EXPECT_FALSE(parsed.has_value()) << c.text;
        }
    }
}

}  // namespace
}  // namespace larkspur::platform::cosmos_client

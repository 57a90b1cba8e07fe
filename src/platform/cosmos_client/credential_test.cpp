// Reading the token output of az and azd, and RFC 3339 expiry times.
#include "platform/cosmos_client/credential.hpp"

#include <gtest/gtest.h>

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

TEST(ReadAzToken, WithoutAReadableExpiryTheTokenCountsAsExpired) {
    for (const auto* output : {R"({"accessToken": "abc"})", R"({"accessToken": "abc", "expires_on": "soon"})"}) {
        auto token = read_az_token(output);
        ASSERT_TRUE(token.has_value()) << output;
        EXPECT_EQ(token->expires_on, system_clock::time_point{}) << output;
    }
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

TEST(ReadAzdToken, TakesTheTokenAndItsExpiry) {
    auto token = read_azd_token(R"({"token": "xyz", "expiresOn": "2030-01-01T00:00:00Z"})");
    ASSERT_TRUE(token.has_value()) << token.error();
    EXPECT_EQ(token->secret, "xyz");
    EXPECT_EQ(token->expires_on, system_clock::time_point(seconds(1893456000)));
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

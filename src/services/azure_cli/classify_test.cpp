// Tests of the reduction of CLI error output to a display message.
#include "services/azure_cli/classify.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkspur::services::azure_cli {
namespace {

// One row: a name reported on failure, the stderr text given, and the AzFailure expected back.
struct Case {
    std::string name;
    std::string standard_error;
    AzFailure expected;
};

// A failure that is not an expired sign-in, carrying the given message.
AzFailure plain(std::string message) { return {.message = std::move(message), .expired = false}; }
const AzFailure kExpired{.message = std::string(kExpiredSignInMessage), .expired = true};

TEST(ClassifyAzError, TableOfOutputs) {
    // 300 ASCII characters, longer than the 220-scalar limit, so the result keeps the first 220.
    const std::string long_line(300, 'x');
    // 220 scalar values of two bytes each ("é"), then one more.
    std::string accented;
    // 440 bytes but 220 scalars, exactly at the limit, so the text is kept whole; one more scalar
    // must be cut off.
    for (int i = 0; i < 220; ++i) accented += "\xC3\xA9";

    // The rows cover case-sensitive markers, the first non-blank line, and "ERROR:" removed
    // repeatedly only while the text still starts with it: "ERROR:ERROR: twice" gives "twice", but
    // in "ERROR: ERROR: spaced" the space stops the loop, leaving "ERROR: spaced" after the trim.
    const Case cases[] = {
        {"expired marker anywhere", "WARNING: x\nERROR: AADSTS700082: The refresh token...", kExpired},
        {"each marker", "AADSTS70043", kExpired},
        {"each marker", "xxAADSTS50173yy", kExpired},
        {"expired phrase", "ERROR: The refresh token has expired due to inactivity.", kExpired},
        {"marker in other case", "ERROR: aadsts700082 something", plain("aadsts700082 something")},
        {"phrase in other case", "Refresh Token Has Expired", plain("Refresh Token Has Expired")},
        {"first non-blank line only", "\n  \r\nWARNING: slow\r\nERROR: boom\n", plain("WARNING: slow")},
        {"prefix and trim", "ERROR:   Resource not found  \n", plain("Resource not found")},
        {"prefix twice back to back", "ERROR:ERROR: twice", plain("twice")},
        {"prefix, blank, prefix", "ERROR: ERROR: spaced", plain("ERROR: spaced")},
        {"prefix not at start", "Oops ERROR: later", plain("Oops ERROR: later")},
        {"prefix alone", "ERROR:", plain("")},
        {"empty", "", plain("unknown error")},
        {"blank", " \r\n\t\n\xC2\xA0", plain("unknown error")},
        {"long line cut", long_line, plain(std::string(220, 'x'))},
        {"220 multi-byte scalars kept", accented, plain(accented)},
        {"221 multi-byte scalars cut", accented + "\xC3\xA9", plain(accented)},
        {"invalid bytes count once each", "\xEF\xBF\xBD" + long_line, plain("\xEF\xBF\xBD" + std::string(219, 'x'))},
    };
    // Names are streamed into each failure, since rows share one test and two rows share the name
    // "each marker".
    for (const Case& c : cases) EXPECT_EQ(classify_az_error(c.standard_error), c.expected) << c.name;
}

}  // namespace
}  // namespace larkspur::services::azure_cli

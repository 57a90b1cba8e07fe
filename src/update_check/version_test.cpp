// Tests of version parsing and comparison against the program's own version.
#include "update_check/version.hpp"

#include "larkspur_version.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkspur::update_check {
namespace {

// Each case pairs an input text with the expected result, where none means the text is rejected.
struct ParseCase {
    std::string text;
    std::optional<VersionTriple> expected;
};

TEST(ParseVersion, ReadsThreeNumbersAndRejectsTheRest) {
    const ParseCase cases[] = {
        {"0.1.14", VersionTriple{0, 1, 14}},
        {"v0.1.15", VersionTriple{0, 1, 15}},
        {"vvv1.2.3", VersionTriple{1, 2, 3}},
        {"00.1.15", VersionTriple{0, 1, 15}},
        {"0.1.14-beta", VersionTriple{0, 1, 14}},
        {"0.1.14+build.7", VersionTriple{0, 1, 14}},
        {"0.2.0.9", VersionTriple{0, 2, 0}},
        {"+1.+2.3", VersionTriple{1, 2, 3}},
        {"4294967295.0.0", VersionTriple{4294967295u, 0, 0}},
        {"4294967296.0.0", std::nullopt},
        {"0.2", std::nullopt},
        {"V0.2.0", std::nullopt},
        {"0.2.x", std::nullopt},
        {" 0.2.0", std::nullopt},
        {"0.2.0 ", std::nullopt},
        {"0..1", std::nullopt},
        {"0.1.", std::nullopt},
        {"0.1.-beta", std::nullopt},
        {"0.1.+5", std::nullopt},
        {"+.1.2", std::nullopt},
        {"-1.0.0", std::nullopt},
        {"1.0x.0", std::nullopt},
        {"", std::nullopt},
        {"v", std::nullopt},
    };
    // The streamed text names the failing input, since one test runs every case.
    for (const ParseCase& c : cases) EXPECT_EQ(parse_version(c.text), c.expected) << c.text;
}

struct NewerCase {
    std::string latest;
    bool newer;
};

// The expectations hold only while kVersion parses as 0.1.14: "0.1.15" is newer, "0.1.14" is not.
TEST(IsNewer, ComparesWithTheRunningVersionPartByPart) {
    const NewerCase cases[] = {
        {"0.1.15", true},  {"0.2.0", true},   {"1.0.0", true},   {"v0.1.15", true},      {"0.2.0.9", true},
        {"00.1.15", true}, {"0.1.14", false}, {"0.1.13", false}, {"0.1.14-beta", false}, {"0.1.14+build.7", false},
        {"0.0.99", false}, {"0.2", false},    {"V0.2.0", false}, {"0.2.x", false},       {" 0.2.0", false},
        {"0.1.100", true}, {"0.10.0", true},
    };
    for (const NewerCase& c : cases) EXPECT_EQ(is_newer(c.latest, kVersion), c.newer) << c.latest;
    // When the current text does not parse, the result is false whatever `latest` is.
    EXPECT_FALSE(is_newer("0.2.0", "not a version"));
}

}  // namespace
}  // namespace larkspur::update_check

// The pure helpers of the request layer: percent-encoding, the date header, error texts, and
// keeping the token out of them.
#include "platform/cosmos_client/requests.hpp"

#include <gtest/gtest.h>

namespace larkspur::platform::cosmos_client {
namespace {

TEST(PercentEncode, KeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(percent_encode("type=aad&ver=1.0&sig=a.b-c_d~e+f/g"), "type%3Daad%26ver%3D1.0%26sig%3Da.b-c_d~e%2Bf%2Fg");
    EXPECT_EQ(percent_encode("my db é"), "my%20db%20%C3%A9");
    EXPECT_EQ(percent_encode(""), "");
}

TEST(Rfc1123Date, FormatsInUtc) {
    using namespace std::chrono;
    EXPECT_EQ(rfc1123_date(system_clock::time_point(seconds(784887151))), "Tue, 15 Nov 1994 08:12:31 GMT");
    EXPECT_EQ(rfc1123_date(system_clock::time_point(seconds(0))), "Thu, 01 Jan 1970 00:00:00 GMT");
}

TEST(StatusError, NamesTheStatusAndTheServicesMessage) {
    struct Case {
        http::Response response;
        std::string text;
    };
    const Case cases[] = {
        {{.status = 403,
          .headers = {{"x-ms-substatus", "5301"}},
          .body = R"({"code":"Forbidden","message":"Request blocked by Auth."})"},
         "HTTP 403 Forbidden (substatus 5301): Request blocked by Auth."},
        {{.status = 404, .headers = {}, .body = R"({"code":"NotFound","message":"Resource Not Found"})"},
         "HTTP 404 NotFound: Resource Not Found"},
        {{.status = 502, .headers = {}, .body = "  <html>Bad gateway</html>\n"}, "HTTP 502: <html>Bad gateway</html>"},
        {{.status = 500, .headers = {}, .body = ""}, "HTTP 500"},
        {{.status = 400, .headers = {}, .body = R"({"message":"bad"})"}, "HTTP 400: bad"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(status_error(c.response), c.text);
    }
}

std::string times(std::string_view text, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += text;
    return out;
}

TEST(StatusError, ReadsOnlyTheFirst64KiBAndCutsWhatItTakes) {
    constexpr std::size_t k64KiB = 64 * 1024;
    const std::string error_form = R"({"code":"Gone","message":"m"})";
    const std::string nested = times("[", 300) + times("]", 300);
    struct Case {
        std::string name;
        http::Response response;
        std::string text;
    };
    const Case cases[] = {
        {"a message of 1000 scalars",
         {.status = 500, .headers = {}, .body = R"({"message":")" + times("é", 1000) + R"("})"},
         "HTTP 500: " + times("é", 300)},
        {"a code and a substatus of 1000 characters",
         {.status = 500,
          .headers = {{"x-ms-substatus", times("7", 1000)}},
          .body = R"({"code":")" + times("c", 1000) + R"(","message":"m"})"},
         "HTTP 500 " + times("c", 300) + " (substatus " + times("7", 300) + "): m"},
        {"the error form, 64 KiB in all",
         {.status = 500, .headers = {}, .body = error_form + std::string(k64KiB - error_form.size(), ' ')},
         "HTTP 500 Gone: m"},
        {"the error form, one byte more",
         {.status = 500, .headers = {}, .body = error_form + std::string(k64KiB + 1 - error_form.size(), ' ')},
         "HTTP 500: " + error_form},
        {"the error form holding a value nested deeper than a page may",
         {.status = 500, .headers = {}, .body = R"({"code":"Gone","message":"m","more":)" + nested + "}"},
         "HTTP 500: " + std::string(R"({"code":"Gone","message":"m","more":)") + times("[", 300 - 36)},
        {"a body of open brackets far above 64 KiB",
         {.status = 500, .headers = {}, .body = std::string(1 << 22, '[')},
         "HTTP 500: " + times("[", 300)},
        {"an excerpt cut inside a character at 64 KiB",
         {.status = 502, .headers = {}, .body = std::string(k64KiB - 1, ' ') + "é and more"},
         "HTTP 502"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(status_error(c.response), c.text) << c.name;
    }
}

TEST(WithoutToken, ReplacesTheTokenAsItIsAndPercentEncoded) {
    const std::string token = "ab+c/d=";
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"sig=ab+c/d= and again ab+c/d=", "sig=<token> and again <token>"},
        {"sig%3Dab%2Bc%2Fd%3D", "sig%3D<token>"},
        {"sig%3dab%2bc%2fd%3d", "sig%3d<token>"},
        {"ab+c/d=ab%2Bc%2Fd%3D", "<token><token>"},
        {"ab+c/d", "ab+c/d"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(without_token(c.text, token), c.expected) << c.text;
    }
    EXPECT_EQ(without_token("nothing to hide", ""), "nothing to hide");
}

TEST(WithoutToken, ReplacesTheTokenInEveryMixOfJsonEscapesAndPercentEncoding) {
    struct Case {
        std::string token;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"ab+c/d=", R"(sig\u003d\u0061\u0062\u002B\u0063\/\u0064\u003D)", R"(sig\u003d<token>)"},
        {"ab+c/d=", R"(a\u0062+c\u002fd=, ab%2bc%2Fd%3d, ab\u002b)", "<token>, <token>, ab\\u002b"},
        // A token that holds a percent sign and a backslash: their own escapes, not what they
        // would spell.
        {R"(p%41\q)", R"(p%41\q p%2541%5cq p\u0025\u0034\u0031\\q pA\q)", R"(<token> <token> <token> pA\q)"},
        {"é", "é %C3%A9 %c3%a9", "<token> <token> <token>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(without_token(c.text, c.token), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace larkspur::platform::cosmos_client

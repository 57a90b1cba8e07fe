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

}  // namespace
}  // namespace larkspur::platform::cosmos_client

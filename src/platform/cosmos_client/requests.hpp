// Signed requests to the data plane with bounded retries, and the error text of a refused one.
#pragma once

#include "platform/cosmos_client/cosmos_client.hpp"

#include <chrono>

namespace larkspur::platform::cosmos_client {

// Sends one request (path relative to the account, already encoded) with the authorization,
// date and version headers added; retries 429, 449 and 503 within the client's policy. Every
// status the service gives in the end is a response; only a request that failed is an error. A
// refused response comes back holding only what status_error takes from it, as the service's
// error form, and without the token in any form (see without_token), in its body and headers.
[[nodiscard]] std::expected<http::Response, std::string> send_request(Client& client, http::Method method,
                                                                      const std::string& path,
                                                                      std::vector<http::Header> headers,
                                                                      const std::string& body);

[[nodiscard]] bool is_success(const http::Response& response);

// "HTTP 403 Forbidden (substatus 5301): <the service's message>". Only a body of at most 64 KiB
// is read as the service's error form, through the nesting check of response_json; any other
// gives an excerpt of its start as the message. The code, the substatus and the message are
// cut to their first 300 scalar values each.
[[nodiscard]] std::string status_error(const http::Response& response);

// The response body as JSON, or an error text when it is not JSON or nests deeper than the
// reader allows; a lone surrogate escape reads as U+FFFD.
[[nodiscard]] std::expected<Json, std::string> response_json(const http::Response& response);

// `text` with the token replaced by "<token>" wherever it stands with each of its bytes as it is,
// percent-encoded (hex digits in either case) or JSON-escaped (\u00XX in either case, \/, \",
// \\); what a server sends back may echo the authorization header in any of these forms.
[[nodiscard]] std::string without_token(std::string text, std::string_view token);

// Percent-encodes everything but the unreserved characters (RFC 3986).
[[nodiscard]] std::string percent_encode(std::string_view text);

// "Tue, 01 Nov 1994 08:12:31 GMT", whatever the locale.
[[nodiscard]] std::string rfc1123_date(std::chrono::system_clock::time_point time);

}  // namespace larkspur::platform::cosmos_client

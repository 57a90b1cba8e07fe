// Request signing with an Entra token, the retry loop for throttled answers, error texts.
#include "platform/cosmos_client/requests.hpp"

#include "larkspur_version.hpp"
#include "platform/json/value_reader.hpp"
#include "platform/text/text.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

namespace larkspur::platform::cosmos_client {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kApiVersion = "2020-07-15";
constexpr std::string_view kTokenMark = "<token>";
// Of a refused answer's body, only this much is read for its error text (and little more is
// received).
constexpr std::size_t kErrorBodyReadBytes = 64 * 1024;
// The service's code and message, a header's text, or an excerpt of a body: as long as this in an
// error text, at most.
constexpr std::size_t kServiceTextScalars = 300;
// The longest form one byte of the token can take in an answer: a JSON \u escape.
constexpr std::size_t kLongestByteForm = 6;

bool is_retried_status(long status) { return status == 429 || status == 449 || status == 503; }

std::chrono::milliseconds retry_wait(const http::Response& response, const RetryPolicy& policy) {
    auto header = http::find_header(response.headers, "x-ms-retry-after-ms");
    if (header) {
        long long milliseconds = 0;
        auto [end, error] = std::from_chars(header->data(), header->data() + header->size(), milliseconds);
        if (error == std::errc() && end == header->data() + header->size() && milliseconds >= 0) {
            return std::chrono::milliseconds(milliseconds);
        }
    }
    return policy.default_wait;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of the `digits` hex digits at `at`, or -1 when they are not all there.
int hex_at(std::string_view text, std::size_t at, std::size_t digits) {
    if (at + digits > text.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        const int digit = hex_digit(text[i]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The lengths of the forms `byte` takes at `at`: itself, percent-encoded (either case), and, as
// JSON writes it, a \u escape (either case) or its short escape.
void forms_of_byte_at(std::string_view text, std::size_t at, unsigned char byte, std::vector<std::size_t>& lengths) {
    if (at >= text.size()) return;
    if (static_cast<unsigned char>(text[at]) == byte) lengths.push_back(1);
    if (text[at] == '%' && hex_at(text, at + 1, 2) == byte) lengths.push_back(3);
    if (text[at] == '\\' && at + 1 < text.size()) {
        if (text[at + 1] == 'u' && hex_at(text, at + 2, 4) == byte && byte < 0x80) lengths.push_back(6);
        const char shorthand = text[at + 1];
        if ((byte == '/' || byte == '"' || byte == '\\') && shorthand == static_cast<char>(byte)) lengths.push_back(2);
    }
}

// The length of the longest form of `token` that starts at `at`, each of its bytes in any of
// the forms above, or 0 when none starts there.
std::size_t token_form_at(std::string_view text, std::size_t at, std::string_view token) {
    std::vector<std::size_t> ends = {at};  // where the forms of the bytes matched so far may end
    std::vector<std::size_t> next;
    std::vector<std::size_t> lengths;
    for (unsigned char byte : token) {
        next.clear();
        for (std::size_t end : ends) {
            lengths.clear();
            forms_of_byte_at(text, end, byte, lengths);
            for (std::size_t length : lengths) next.push_back(end + length);
        }
        if (next.empty()) return 0;
        std::ranges::sort(next);
        next.erase(std::unique(next.begin(), next.end()), next.end());
        std::swap(ends, next);
    }
    return ends.back() - at;
}

// The service's code and message in a refused answer's body.
struct ServiceError {
    std::optional<std::string> code{};
    std::string message{};
};

// The first `bytes` bytes of `text`, not ending inside a UTF-8 sequence.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    for (int back = 0; back < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++back) {
        --end;
    }
    return text.substr(0, end);
}

// The service's error form ({"code": ..., "message": ...}), uncut, from a body of at most
// 64 KiB read as pages are read (its nesting checked before anything is built).
std::optional<ServiceError> service_error(std::string_view body) {
    if (body.size() > kErrorBodyReadBytes) return std::nullopt;
    auto value = json::parse_json(body);
    if (!value || !value->is_object()) return std::nullopt;
    ServiceError error;
    if (auto code = value->find("code"); code != value->end() && code->is_string()) {
        error.code = std::move(code->get_ref<std::string&>());
    }
    if (auto message = value->find("message"); message != value->end() && message->is_string()) {
        error.message = std::move(message->get_ref<std::string&>());
    }
    return error;
}

// Any other body (a proxy's page, say, or one too long to read): a short excerpt of its start
// still helps.
std::string excerpt(std::string_view body) {
    return text::first_scalars(text::trim(text::to_valid_utf8(utf8_prefix(body, kErrorBodyReadBytes))),
                               kServiceTextScalars);
}

// A refused answer as it leaves the request layer: its body holds only what its error text
// takes, in the service's error form, and neither that nor a header holds the token in any
// form, before or after JSON decoding. So no later reader can show the token or more of a
// hostile body, and a huge body is not kept.
void keep_refusal_without_token(http::Response& response, std::string_view token) {
    // Forms of the token that cross the end of what is read go as well.
    const std::string read = without_token(
        std::string(utf8_prefix(response.body, kErrorBodyReadBytes + kLongestByteForm * token.size())), token);
    auto error = response.body.size() <= kErrorBodyReadBytes ? service_error(read) : std::nullopt;
    Json body = Json::object();
    if (error) {
        if (error->code) {
            body["code"] = text::first_scalars(without_token(std::move(*error->code), token), kServiceTextScalars);
        }
        body["message"] = text::first_scalars(without_token(std::move(error->message), token), kServiceTextScalars);
    } else {
        body["message"] = without_token(excerpt(read), token);
    }
    response.body = json::write_compact(body);
    for (auto& header : response.headers) {
        header.value = without_token(std::move(header.value), token);
    }
}

std::expected<http::Response, std::string> send_signed(Client& client, const std::string& token, http::Method method,
                                                       const std::string& path,
                                                       const std::vector<http::Header>& headers,
                                                       const std::string& body) {
    http::Request request{
        .method = method,
        .url = client.base_url + path,
        .headers = headers,
        .body = body,
        .timeout = client.request_timeout,
        // What keep_refusal_without_token reads, and a byte more to tell a longer body.
        .max_refused_body_bytes = kErrorBodyReadBytes + kLongestByteForm * token.size() + 1,
    };
    request.headers.push_back({"authorization", percent_encode("type=aad&ver=1.0&sig=" + token)});
    request.headers.push_back({"x-ms-date", rfc1123_date(std::chrono::system_clock::now())});
    request.headers.push_back({"x-ms-version", std::string(kApiVersion)});
    request.headers.push_back({"Accept", "application/json"});
    request.headers.push_back({"User-Agent", std::string("larkspur/") + kVersion});
    auto response = client.http.send(request);
    if (!response) {
        return std::unexpected("request failed: " + without_token(response.error(), token));
    }
    // Error texts are made from refused answers (their message, an excerpt of their body), so
    // the token goes out of them here, before anything reads them; a page's records are data.
    if (!is_success(*response)) {
        keep_refusal_without_token(*response, token);
    }
    return response;
}

// A 401 says the service no longer takes the cached token (revoked, or issued before a change of
// sign-in): it is dropped and the request sent once more with a fresh one, never more.
std::expected<http::Response, std::string> send_once(Client& client, http::Method method, const std::string& path,
                                                     const std::vector<http::Header>& headers,
                                                     const std::string& body) {
    auto token = get_token(client.credential);
    if (!token) {
        return std::unexpected("failed to get an access token: " + token.error());
    }
    auto response = send_signed(client, *token, method, path, headers, body);
    if (!response || response->status != 401) {
        return response;
    }
    forget_token(client.credential, *token);
    auto fresh = get_token(client.credential);
    if (!fresh || *fresh == *token) {
        return response;
    }
    return send_signed(client, *fresh, method, path, headers, body);
}

}  // namespace

std::expected<http::Response, std::string> send_request(Client& client, http::Method method, const std::string& path,
                                                        std::vector<http::Header> headers, const std::string& body) {
    const RetryPolicy& policy = client.retry;
    unsigned retries = 0;
    unsigned unavailable_retries = 0;
    std::chrono::milliseconds waited{0};
    while (true) {
        auto response = send_once(client, method, path, headers, body);
        if (!response || !is_retried_status(response->status) || retries >= policy.max_retries) {
            return response;
        }
        if (response->status == 503 && unavailable_retries >= policy.max_unavailable_retries) {
            return response;
        }
        // Clamped before it is added, so that no wait the service names can overflow the sum or
        // outlast the budget; once the budget is spent the last answer stands.
        const auto left = policy.max_total_wait - waited;
        if (left <= std::chrono::milliseconds::zero()) {
            return response;
        }
        const auto wait = std::min(retry_wait(*response, policy), left);
        std::this_thread::sleep_for(wait);
        waited += wait;
        ++retries;
        if (response->status == 503) {
            ++unavailable_retries;
        }
    }
}

bool is_success(const http::Response& response) { return response.status >= 200 && response.status < 300; }

std::string status_error(const http::Response& response) {
    std::string text = "HTTP " + std::to_string(response.status);
    std::string message;
    if (auto error = service_error(response.body)) {
        if (error->code) {
            text.append(" ").append(text::first_scalars(*error->code, kServiceTextScalars));
        }
        message = text::first_scalars(error->message, kServiceTextScalars);
    } else {
        message = excerpt(response.body);
    }
    if (auto substatus = http::find_header(response.headers, "x-ms-substatus"); substatus && !substatus->empty()) {
        text.append(" (substatus ")
            .append(text::first_scalars(text::to_valid_utf8(*substatus), kServiceTextScalars))
            .append(")");
    }
    if (!message.empty()) {
        text.append(": ").append(message);
    }
    return text;
}

std::expected<Json, std::string> response_json(const http::Response& response) {
    auto body = json::parse_json(response.body);
    if (!body) {
        const std::string response_name = "the response (HTTP " + std::to_string(response.status) + ")";
        if (body.error() == json::ValueFault::TooDeep) {
            return std::unexpected(response_name + " is nested more than " + std::to_string(json::kMaxValueNesting) +
                                   " levels deep");
        }
        return std::unexpected(response_name + " is not valid JSON");
    }
    return std::move(*body);
}

std::string without_token(std::string text, std::string_view token) {
    if (token.empty()) {
        return text;
    }
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const bool may_start = c == token.front() || c == '%' || c == '\\';
        const std::size_t length = may_start ? token_form_at(text, at, token) : 0;
        if (length == 0) {
            ++at;
            continue;
        }
        out.append(text, copied, at - copied).append(kTokenMark);
        at += length;
        copied = at;
    }
    if (copied == 0) {
        return text;
    }
    out.append(text, copied);
    return out;
}

std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string rfc1123_date(std::chrono::system_clock::time_point time) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday], utc.tm_mday,
                  kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return buffer;
}

}  // namespace larkspur::platform::cosmos_client

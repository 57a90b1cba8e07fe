// Request signing with an Entra token, the retry loop for throttled answers, error texts.
#include "platform/cosmos_client/requests.hpp"

#include "larkspur_version.hpp"
#include "platform/json/value_reader.hpp"
#include "platform/text/text.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <thread>

namespace larkspur::platform::cosmos_client {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kApiVersion = "2020-07-15";
constexpr std::string_view kTokenMark = "<token>";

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

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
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
        response->body = without_token(std::move(response->body), token);
        for (auto& header : response->headers) {
            header.value = without_token(std::move(header.value), token);
        }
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
    Json body = Json::parse(response.body, nullptr, false);
    if (!body.is_discarded() && body.is_object()) {
        if (auto code = body.find("code"); code != body.end() && code->is_string()) {
            text += " " + code->get<std::string>();
        }
        if (auto found = body.find("message"); found != body.end() && found->is_string()) {
            message = found->get<std::string>();
        }
    } else {
        // Not the service's error form (a proxy's page, say): a short excerpt of it still helps.
        message = text::first_scalars(text::trim(text::to_valid_utf8(response.body)), 300);
    }
    if (auto substatus = http::find_header(response.headers, "x-ms-substatus"); substatus && !substatus->empty()) {
        text += " (substatus " + std::string(*substatus) + ")";
    }
    if (!message.empty()) {
        text += ": " + message;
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
    const std::string encoded = percent_encode(token);
    std::string lower_hex = encoded;
    for (std::size_t at = lower_hex.find('%'); at != std::string::npos; at = lower_hex.find('%', at + 1)) {
        for (std::size_t digit = at + 1; digit <= at + 2; ++digit) {
            lower_hex[digit] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower_hex[digit])));
        }
    }
    for (const std::string_view form : {token, std::string_view(encoded), std::string_view(lower_hex)}) {
        replace_all(text, form, kTokenMark);
    }
    return text;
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

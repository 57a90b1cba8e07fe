// URL parsing through libcurl's URL API, the loopback rule for plain http, and header lookup.
#include "platform/http/http.hpp"

#include "platform/text/text.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

namespace larkspur::platform::http {
namespace {

struct UrlHandle {
    CURLU* handle = curl_url();
    ~UrlHandle() { curl_url_cleanup(handle); }
};

// One part of a parsed URL; empty when the URL has none.
std::string url_part(CURLU* handle, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(handle, part, &text, 0) != CURLUE_OK || text == nullptr) {
        return {};
    }
    std::string value(text);
    curl_free(text);
    return value;
}

}  // namespace

std::optional<std::string_view> find_header(const std::vector<Header>& headers, std::string_view name) {
    for (const auto& header : headers) {
        if (text::equals_ignore_ascii_case(header.name, name)) {
            return std::string_view(header.value);
        }
    }
    return std::nullopt;
}

std::expected<Url, std::string> parse_url(const std::string& text) {
    if (text.empty()) {
        return std::unexpected(std::string("empty URL"));
    }
    UrlHandle url;
    if (url.handle == nullptr) {
        return std::unexpected(std::string("out of memory"));
    }
    // Without CURLU_GUESS_SCHEME/CURLU_DEFAULT_SCHEME a text without a scheme is refused.
    CURLUcode code = curl_url_set(url.handle, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (code != CURLUE_OK) {
        return std::unexpected(std::string(curl_url_strerror(code)));
    }
    Url parts{
        .scheme = url_part(url.handle, CURLUPART_SCHEME),
        .host = url_part(url.handle, CURLUPART_HOST),
        .port = url_part(url.handle, CURLUPART_PORT),
        .path = url_part(url.handle, CURLUPART_PATH),
    };
    parts.scheme = text::ascii_lower(parts.scheme);
    if (parts.host.empty()) {
        return std::unexpected(std::string("URL without a host"));
    }
    return parts;
}

bool is_loopback_host(std::string_view host) {
    if (text::equals_ignore_ascii_case(host, "localhost")) {
        return true;
    }
    std::string address(host);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
        in6_addr v6{};
        return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
    }
    in_addr v4{};
    // inet_pton accepts only the dotted-quad form, so names such as 127.0.0.1.example.com fail.
    return inet_pton(AF_INET, address.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

std::expected<void, std::string> check_transport(const Url& url) {
    if (url.scheme == "https") {
        return {};
    }
    if (url.scheme == "http") {
        if (is_loopback_host(url.host)) {
            return {};
        }
        return std::unexpected("refusing plain http to " + url.host +
                               ": unencrypted requests are allowed only to loopback hosts, use https");
    }
    return std::unexpected("unsupported URL scheme '" + url.scheme + "': only https (and http to loopback hosts)");
}

}  // namespace larkspur::platform::http

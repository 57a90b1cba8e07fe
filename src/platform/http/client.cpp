// The libcurl easy handle behind http::Client; kept for the client's life so that its connection
// cache and TLS session are reused by every request.
#include "platform/http/http.hpp"

#include "platform/text/text.hpp"

#include <cstdlib>
#include <mutex>

#include <curl/curl.h>

namespace larkspur::platform::http {
namespace {

void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    bool append(const std::string& line) {
        curl_slist* extended = curl_slist_append(list, line.c_str());
        if (extended == nullptr) {
            return false;
        }
        list = extended;
        return true;
    }
};

// What the callbacks fill in. libcurl calls them from C frames, so they throw nothing: why a
// callback stopped the transfer is noted here, and it is stopped by returning a count other than
// the one given.
struct Reception {
    CURL* curl = nullptr;
    Response& response;
    std::size_t max_bytes = kMaxResponseBytes;
    std::size_t max_refused_body_bytes = kMaxResponseBytes;
    std::size_t received = 0;  // header and body bytes
    enum class Stop { None, RefusedBodyCut, TooLarge, OutOfMemory } stop = Stop::None;

    bool take(std::size_t size) {
        if (size > max_bytes - received) {
            stop = Stop::TooLarge;
            return false;
        }
        received += size;
        return true;
    }

    // The body callback runs only once the final response's status line has been read.
    [[nodiscard]] bool is_refusal() const {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        return status < 200 || status > 299;
    }
};

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

size_t write_body(char* data, size_t size, size_t count, void* user) noexcept {
    auto& reception = *static_cast<Reception*>(user);
    const std::size_t bytes = size * count;
    std::string& body = reception.response.body;
    const bool cut = reception.is_refusal() && bytes > reception.max_refused_body_bytes - body.size();
    const std::size_t kept = cut ? reception.max_refused_body_bytes - body.size() : bytes;
    if (!reception.take(kept)) {
        return 0;
    }
    try {
        body.append(data, kept);
    } catch (...) {
        reception.stop = Reception::Stop::OutOfMemory;
        return 0;
    }
    if (cut) {
        reception.stop = Reception::Stop::RefusedBodyCut;
        return 0;
    }
    return bytes;
}

size_t write_header(char* data, size_t size, size_t count, void* user) noexcept {
    auto& reception = *static_cast<Reception*>(user);
    const std::size_t bytes = size * count;
    if (!reception.take(bytes)) {
        return 0;
    }
    try {
        auto& headers = reception.response.headers;
        std::string_view line(data, bytes);
        if (line.starts_with("HTTP/")) {
            headers.clear();  // a new response begins (after a 100 Continue, say): keep only the last
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            headers.push_back(
                {std::string(trim_blanks(line.substr(0, colon))), std::string(trim_blanks(line.substr(colon + 1)))});
        }
    } catch (...) {
        reception.stop = Reception::Stop::OutOfMemory;
        return 0;
    }
    return bytes;
}

}  // namespace

struct Client::Handle {
    CURL* curl = nullptr;
    ~Handle() { curl_easy_cleanup(curl); }
};

Client::Client(ClientOptions options) : m_options(options), m_handle(std::make_unique<Handle>()) {
    global_init_once();
    m_handle->curl = curl_easy_init();
}

Client::~Client() = default;
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;

std::expected<Response, std::string> Client::send(const Request& request) {
    auto url = parse_url(request.url);
    if (!url) {
        return std::unexpected("invalid URL: " + url.error());
    }
    if (auto allowed = check_transport(*url); !allowed) {
        return std::unexpected(allowed.error());
    }
    if (!m_handle || m_handle->curl == nullptr) {
        return std::unexpected(std::string("HTTP client could not be created"));
    }
    CURL* curl = m_handle->curl;
    // Reset keeps the connection cache and the TLS session cache; only the options go.
    curl_easy_reset(curl);

    HeaderList headers;
    for (const auto& header : request.headers) {
        if (!headers.append(header.name + ": " + header.value)) {
            return std::unexpected(std::string("out of memory"));
        }
    }
    // curl would otherwise wait for a 100 Continue before sending larger bodies.
    headers.append("Expect:");

    Response response;
    Reception reception{.curl = curl,
                        .response = response,
                        .max_bytes = request.max_response_bytes,
                        .max_refused_body_bytes = request.max_refused_body_bytes};
    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_options.connect_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, m_options.stall_bytes_per_second);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_options.stall_time.count()));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* ca_file = std::getenv("SSL_CERT_FILE"); ca_file != nullptr && *ca_file != '\0') {
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    // Plain http goes only to loopback hosts, and a proxy would see the token in the clear.
    if (url->scheme == "http") {
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reception);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, write_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reception);
    // A body announced as too large is refused before it is read.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_response_bytes));
    if (request.method == Method::Post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    CURLcode code = curl_easy_perform(curl);
    // The header list dies with this call; the handle must not point at it afterwards.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (reception.stop == Reception::Stop::TooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        return std::unexpected("response larger than " + text::size_text(request.max_response_bytes));
    }
    if (reception.stop == Reception::Stop::OutOfMemory) {
        return std::unexpected(std::string("out of memory while receiving the response"));
    }
    // libcurl closes a connection whose transfer a callback stopped, so the next request of
    // this client connects afresh.
    if (reception.stop == Reception::Stop::RefusedBodyCut) {
        code = CURLE_OK;
    }
    if (code == CURLE_OPERATION_TIMEDOUT) {
        ++m_timed_out;
    }
    if (code != CURLE_OK) {
        std::string text = curl_easy_strerror(code);
        if (error_buffer[0] != '\0') {
            text += ": ";
            text += error_buffer;
        }
        return std::unexpected(text);
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

}  // namespace larkspur::platform::http

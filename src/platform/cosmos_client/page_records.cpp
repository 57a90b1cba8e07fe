// One pass over a page's text counts its values and the records of its list, as the nesting
// check walks a text; only a page within the bounds is built.
#include "platform/cosmos_client/page_records.hpp"

#include "platform/cosmos_client/requests.hpp"
#include "platform/json/value_reader.hpp"

#include <cstring>

namespace larkspur::platform::cosmos_client {
namespace {

using json::Json;

// From the character after a string's opening quotation mark to the character after its
// closing one (or the end of an unterminated string).
std::size_t string_end(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        const void* found = std::memchr(text.data() + at, '"', text.size() - at);
        if (found == nullptr) return text.size();
        const auto quote = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        std::size_t backslashes = 0;
        while (quote - backslashes > at && text[quote - backslashes - 1] == '\\') ++backslashes;
        at = quote + 1;
        if (backslashes % 2 == 0) return at;
    }
    return at;
}

// A key as it stands between its quotation marks, escapes and all, compared with `key`.
bool key_is(std::string_view raw, std::string_view key) {
    if (raw.find('\\') == std::string_view::npos) return raw == key;
    std::string quoted;
    quoted.reserve(raw.size() + 2);
    quoted.append(1, '"').append(raw).append(1, '"');
    const Json decoded = Json::parse(quoted, nullptr, false);
    return decoded.is_string() && decoded.get_ref<const std::string&>() == key;
}

bool is_json_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Counts without building anything; stops at the first bound passed. A text that is not JSON
// is counted as far as it goes and left to the reader, which refuses it; so is one nested
// deeper than the reader allows.
class PageCount {
 public:
    PageCount(const std::string& key, std::optional<std::uint32_t> max_records)
        : m_key(key), m_max_records(max_records) {}

    std::optional<std::string> refusal(std::string_view text) {
        for (std::size_t at = 0; at < text.size();) {
            const char c = text[at++];
            if (is_json_white_space(c)) continue;
            if (c == '"') {
                const std::size_t start = at;
                at = string_end(text, at);
                if (!m_expect_value && depth() == 1 && !m_arrays.back()) {
                    m_key_matches = key_is(text.substr(start, at - 1 - start), m_key);
                } else if (auto refused = value_starts()) {
                    return refused;
                }
            } else if (c == '{' || c == '[') {
                if (auto refused = value_starts()) return refused;
                const bool list = c == '[' && depth() == 1 && !m_arrays.back() && m_key_matches;
                m_arrays.push_back(c == '[');
                if (depth() > json::kMaxValueNesting) return std::nullopt;
                if (list) m_in_list = true;
                m_expect_value = c == '[';
            } else if (c == ']' || c == '}') {
                if (depth() == 2) m_in_list = false;
                if (depth() > 0) m_arrays.pop_back();
                m_expect_value = false;
            } else if (c == ',') {
                if (depth() == 1) m_key_matches = false;
                m_expect_value = depth() > 0 && m_arrays.back();
            } else if (c == ':') {
                m_expect_value = true;
            } else if (m_expect_value) {
                // The first character of a number or a literal; the rest of it is passed over.
                if (auto refused = value_starts()) return refused;
            }
        }
        return std::nullopt;
    }

 private:
    std::size_t depth() const { return m_arrays.size(); }

    std::optional<std::string> value_starts() {
        m_expect_value = false;
        if (++m_values > kMaxPageValues) {
            return "the page holds more than " + std::to_string(kMaxPageValues) + " values";
        }
        if (m_in_list && depth() == 2 && m_max_records && ++m_records > *m_max_records) {
            return "the page holds more than the " + std::to_string(*m_max_records) + " " + m_key + " asked for";
        }
        return std::nullopt;
    }

    const std::string& m_key;
    std::optional<std::uint32_t> m_max_records;
    std::vector<bool> m_arrays;  // per open container: whether it is an array
    bool m_expect_value = true;
    bool m_key_matches = false;  // the last key of the outermost object was `key`
    bool m_in_list = false;      // the open container at depth 2 is the list under `key`
    std::size_t m_values = 0;
    std::size_t m_records = 0;
};

}  // namespace

std::expected<std::vector<Json>, std::string> page_records(const http::Response& response, const std::string& key,
                                                           std::optional<std::uint32_t> max_records) {
    if (auto refused = PageCount(key, max_records).refusal(response.body)) {
        return std::unexpected(std::move(*refused));
    }
    auto body = response_json(response);
    if (!body) {
        return std::unexpected(body.error());
    }
    auto found = body->is_object() ? body->find(key) : body->end();
    if (found == body->end() || !found->is_array()) {
        return std::unexpected("the response has no " + key + " list");
    }
    return std::move(found->get_ref<Json::array_t&>());
}

}  // namespace larkspur::platform::cosmos_client

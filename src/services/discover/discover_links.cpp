// The whole link analysis of one account's schemas, and the small text rules it shares.
#include "services/discover/discovery.hpp"

#include "services/discover/field_candidates.hpp"
#include "services/discover/key_links.hpp"

#include <algorithm>
#include <array>

namespace larkspur::services::discover {
namespace {

// The six properties the service adds to each document; they are matched whole and
// case-sensitively, so a nested "meta._ts" or an upper-case "_TS" is not one of them.
constexpr std::array<std::string_view, 6> kSystemProperties = {"_ts", "_rid", "_lsn", "_self", "_etag", "_attachments"};

// ASCII-only tests that do not depend on the C locale; the hex test accepts both letter cases.
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex_digit(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool is_system_property(std::string_view name) {
    return std::ranges::find(kSystemProperties, name) != kSystemProperties.end();
}

// Text shorter than 8 characters, or with no digit, is rejected. Text of only hex digits and
// dashes then needs 16 characters if it has a dash and 12 if not. Text of only letters and digits
// needs 12. Anything else, such as an underscore or a space, is not an id. "order-00001" fails
// both shapes, because "o" is not hex and "-" is not alphanumeric.
bool looks_like_id(std::string_view text) {
    if (text.size() < 8 || std::ranges::none_of(text, is_ascii_digit)) return false;
    if (std::ranges::all_of(text, [](char c) { return is_hex_digit(c) || c == '-'; })) {
        const bool dashed = text.find('-') != std::string_view::npos;
        return text.size() >= (dashed ? 16u : 12u);
    }
    if (std::ranges::all_of(text, [](char c) { return is_ascii_letter(c) || is_ascii_digit(c); })) {
        return text.size() >= 12;
    }
    return false;
}

std::vector<std::string> container_paths(const std::vector<local_store::ContainerSchema>& schemas) {
    std::vector<std::string> paths;
    paths.reserve(schemas.size());
    for (const local_store::ContainerSchema& schema : schemas) {
        paths.push_back(schema.database + "/" + schema.container);
    }
    return paths;
}

LinkDiscovery discover_links(const std::vector<local_store::ContainerSchema>& schemas) {
    LinkDiscovery discovery;
    discovery.containers = container_paths(schemas);
    const std::vector<LinkField> fields = link_fields(schemas);
    // group_links returns lists of indices into `fields`, and each list becomes one candidate
    // however low it scores.
    for (const std::vector<std::size_t>& members : group_links(fields)) {
        discovery.keys.push_back(explain_link(fields, members, discovery.containers));
    }
    // Best score first, then by name; stable, so equal candidates keep their groups' order.
    std::ranges::stable_sort(discovery.keys, [](const KeyCandidate& a, const KeyCandidate& b) {
        // Names compare bytewise, so upper-case letters come first: "B" sorts before "a", which
        // sorts before "b".
        if (a.score != b.score) return a.score > b.score;
        return a.name < b.name;
    });
    discovery.order_by = order_by_candidates(schemas, discovery.containers);
    discovery.rows = rows_candidates(schemas, discovery.containers);
    return discovery;
}

}  // namespace larkspur::services::discover

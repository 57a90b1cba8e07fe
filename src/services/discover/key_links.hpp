// The working records of the key discovery and its steps: one record per qualifying field,
// the grouping of fields that link containers, and the candidate built from one group.
#pragma once

#include "services/discover/discovery.hpp"
#include "services/local_store/scan_records.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace larkspur::services::discover {

// Values shorter than this neither link fields nor count as shared: short codes, flags and
// small numbers repeat across containers by chance.
inline constexpr std::size_t kLongValueBytes = 8;

// One field that may take part in a key. `name` and `long_values` point into the schemas the
// record was built from, which must outlive it.
struct LinkField {
    std::string path;        // database, "/", container of its schema
    std::string lower_name;  // Unicode lower-cased name
    std::string_view name;   // as stored
    std::size_t schema_index = 0;
    std::uint64_t seen_in = 0;
    std::uint64_t sampled_docs = 0;
    std::uint64_t distinct = 0;
    std::vector<std::string_view> long_values;  // recorded values of 8 bytes or more, byte order
    float presence = 0.0f;                      // seen_in / sampled_docs, 0 without documents
    float distinct_ratio = 0.0f;                // distinct / seen_in, 0 when never seen
    bool id_like = false;                       // more than half of all recorded values look like identifiers
    bool operator==(const LinkField&) const = default;
};

// The chosen member of a group per container path, in byte order of the path.
using ChosenMembers = std::map<std::string_view, const LinkField*>;

// One record per schema and field, in schema order and field order, leaving out system
// properties and fields that never held a string or a number.
[[nodiscard]] std::vector<LinkField> link_fields(const std::vector<local_store::ContainerSchema>& schemas);

// Fields of different schemas link when their lower-cased names are equal or when they share
// two or more long values; linking is transitive. Gives the groups in ascending order of their
// union-find root, each with its member indices ascending. Every field is in exactly one group.
[[nodiscard]] std::vector<std::vector<std::size_t>> group_links(const std::vector<LinkField>& fields);

// The candidate of one group (`members` ascending indices into `fields`); `containers` is the
// discovery's list of every container path.
[[nodiscard]] KeyCandidate explain_link(const std::vector<LinkField>& fields, std::span<const std::size_t> members,
                                        const std::vector<std::string>& containers);

[[nodiscard]] std::vector<KeyEntry> key_entries(const ChosenMembers& chosen);

}  // namespace larkspur::services::discover

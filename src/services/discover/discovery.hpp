// What the key discovery tells about the scanned containers of one account: correlation-key
// candidates with their evidence, order-by and rows suggestions, and the container paths.
#pragma once

#include "services/local_store/scan_records.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace larkspur::services::discover {

// The key's field in one container.
struct KeyEntry {
    std::string container;  // database, "/", container
    std::string field;      // the path exactly as the scan stored it
    std::uint64_t seen_in = 0;
    std::uint64_t sampled_docs = 0;
    std::uint64_t distinct = 0;
    bool operator==(const KeyEntry&) const = default;
};

// One line of evidence; `positive` when it speaks for the candidate, false when it warns.
struct KeyReason {
    std::string text;
    bool positive = false;
    bool operator==(const KeyReason&) const = default;
};

// One correlation-key candidate: a group of fields that link containers by name or by value.
struct KeyCandidate {
    std::string id;                    // container path, U+0001, field name of its first member
    std::string name;                  // display name: the most used field name
    std::vector<KeyEntry> entries;     // one per container, in byte order of the path
    std::vector<std::string> missing;  // container paths without an entry, in scan order
    std::vector<KeyReason> reasons;
    std::uint64_t shared = 0;     // long values seen in two or more of its containers
    float presence = 0.0f;        // mean of seen_in / sampled_docs
    float distinct_ratio = 0.0f;  // mean of distinct / seen_in
    float score = 0.0f;
    bool mixed_names = false;  // two or more different field names
    bool id_like = false;      // more than half of the entries hold identifier-like values
    bool operator==(const KeyCandidate&) const = default;
};

// An order-by or rows suggestion, also a field option of the error-rule editor.
struct FieldCandidate {
    std::string field;                    // the path lower-cased: what selections and traces use
    std::string name;                     // the path as stored in the first qualifying field
    std::vector<std::string> containers;  // one per qualifying field, in scan order
    std::string note;
    float score = 0.0f;  // entries in `containers`; 0.5 for the fixed "_ts"
    bool operator==(const FieldCandidate&) const = default;
};

struct LinkDiscovery {
    std::vector<std::string> containers;  // one path per schema, in scan order
    std::vector<KeyCandidate> keys;       // best first
    std::vector<FieldCandidate> order_by;
    std::vector<FieldCandidate> rows;
    bool operator==(const LinkDiscovery&) const = default;
};

// Database name, "/", container name, one per schema in input order.
[[nodiscard]] std::vector<std::string> container_paths(const std::vector<local_store::ContainerSchema>& schemas);

// The whole analysis of one account's schemas; a pure function of its input.
[[nodiscard]] LinkDiscovery discover_links(const std::vector<local_store::ContainerSchema>& schemas);

// True for the document keys the service adds itself (whole top-level names only); they are
// never offered as keys, rows, rules or facts.
[[nodiscard]] bool is_system_property(std::string_view name);

// Identifier-like text: long enough, with a digit, hexadecimal with dashes or letters and digits.
[[nodiscard]] bool looks_like_id(std::string_view text);

}  // namespace larkspur::services::discover

// The records of a schema scan and of a scan cache file.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace larkspur::services::local_store {

// One dotted field path of one container, as inferred from the sampled documents.
struct FieldInfo {
    std::string name;                // at most three segments
    std::vector<std::string> types;  // "null", "bool", "number", "string", "array", "object"; first sight order
    std::uint64_t seen_in = 0;       // occurrences of the path in the sampled documents
    std::uint64_t distinct = 0;      // number of `values` (at most 256), as stored
    std::set<std::string> values;    // recorded value texts, byte order
    bool operator==(const FieldInfo&) const = default;
};

// The inferred schema of one container; `fields` most frequent first, ties by name.
struct ContainerSchema {
    std::string database;
    std::string container;
    std::uint64_t sampled_docs = 0;  // at most 20
    std::vector<FieldInfo> fields;
    bool operator==(const ContainerSchema&) const = default;
};

// The last successful scan of one account.
struct CachedScan {
    std::int64_t scanned_at = 0;  // Unix seconds, UTC
    std::vector<ContainerSchema> schemas;
    bool operator==(const CachedScan&) const = default;
};

}  // namespace larkspur::services::local_store

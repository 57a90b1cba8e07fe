// Small builders of scanned schemas for the discovery tests.
#pragma once

#include "services/local_store/scan_records.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace larkspur::services::discover::fixture {

using local_store::ContainerSchema;
using local_store::FieldInfo;

// A field whose `distinct` is the number of its values, as the scan leaves it.
inline FieldInfo field(std::string name, std::vector<std::string> values, std::uint64_t seen_in,
                       std::vector<std::string> types = {"string"}) {
    std::set<std::string> recorded(values.begin(), values.end());
    const std::uint64_t distinct = recorded.size();
    return FieldInfo{.name = std::move(name),
                     .types = std::move(types),
                     .seen_in = seen_in,
                     .distinct = distinct,
                     .values = std::move(recorded)};
}

// A field with a given `distinct` and `seen_in` and values that play no part in linking.
inline FieldInfo counted(std::string name, std::uint64_t distinct, std::uint64_t seen_in,
                         std::vector<std::string> types = {"string"}) {
    return FieldInfo{
        .name = std::move(name), .types = std::move(types), .seen_in = seen_in, .distinct = distinct, .values = {}};
}

// `path` is database, "/", container.
inline ContainerSchema schema(const std::string& path, std::uint64_t sampled_docs, std::vector<FieldInfo> fields) {
    const std::size_t slash = path.find('/');
    return ContainerSchema{.database = path.substr(0, slash),
                           .container = path.substr(slash + 1),
                           .sampled_docs = sampled_docs,
                           .fields = std::move(fields)};
}

// count texts "{prefix}{n}" with n from `from`, the number written with `width` digits.
inline std::vector<std::string> numbered(const std::string& prefix, int count, int from = 0, int width = 4) {
    std::vector<std::string> texts;
    for (int n = from; n < from + count; ++n) texts.push_back(fmt::format("{}{:0{}}", prefix, n, width));
    return texts;
}

}  // namespace larkspur::services::discover::fixture

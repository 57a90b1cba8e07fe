// Builds the working record of every field that may be a key and groups the fields that link
// containers, by name or by shared long values, with a union-find.
#include "services/discover/key_links.hpp"

#include "platform/text/text.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>

namespace larkspur::services::discover {
namespace {

using local_store::ContainerSchema;
using local_store::FieldInfo;

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

bool holds_string_or_number(const FieldInfo& field) {
    return std::ranges::any_of(field.types, [](const std::string& type) {
        return type == "string" || type == "number";
    });
}

float ratio(std::uint64_t part, std::uint64_t whole) {
    return whole == 0 ? 0.0f : static_cast<float>(part) / static_cast<float>(whole);
}

bool mostly_identifiers(const std::set<std::string>& values) {
    if (values.empty()) return false;
    const auto id_like = std::ranges::count_if(values, [](const std::string& v) { return looks_like_id(v); });
    return 2 * static_cast<std::size_t>(id_like) > values.size();
}

std::vector<std::string_view> long_values_of(const std::set<std::string>& values) {
    std::vector<std::string_view> long_values;
    for (const std::string& value : values) {
        if (value.size() >= kLongValueBytes) long_values.push_back(value);
    }
    return long_values;
}

// Union-find with path halving. Uniting i and j hangs the root of j under the root of i, so the
// root of a group depends on the order of the unions; the group order of the result rests on it.
class UnionFind {
public:
    explicit UnionFind(std::size_t size) : m_parent(size) {
        for (std::size_t i = 0; i < size; ++i) m_parent[i] = static_cast<std::uint32_t>(i);
    }

    std::uint32_t find(std::uint32_t i) {
        while (m_parent[i] != i) {
            m_parent[i] = m_parent[m_parent[i]];
            i = m_parent[i];
        }
        return i;
    }

    void unite(std::uint32_t i, std::uint32_t j) {
        const std::uint32_t root_i = find(i);
        const std::uint32_t root_j = find(j);
        if (root_i != root_j) m_parent[root_j] = root_i;
    }

private:
    std::vector<std::uint32_t> m_parent;
};

// For every field, the next field (by index) with the same lower-cased name.
std::vector<std::uint32_t> next_with_same_name(const std::vector<LinkField>& fields) {
    std::vector<std::uint32_t> next(fields.size(), kNone);
    std::unordered_map<std::string_view, std::uint32_t> last;
    last.reserve(fields.size());
    for (std::uint32_t i = 0; i < fields.size(); ++i) {
        const auto [it, inserted] = last.try_emplace(fields[i].lower_name, i);
        if (!inserted) {
            next[it->second] = i;
            it->second = i;
        }
    }
    return next;
}

// Every long value of every field as one occurrence, fields in index order; each occurrence
// knows the next occurrence of the same text, which always belongs to a later field.
struct ValueOccurrences {
    std::vector<std::uint32_t> first;  // per field, its first occurrence; first[F] ends the last
    std::vector<std::uint32_t> field;  // per occurrence, its field
    std::vector<std::uint32_t> next;   // per occurrence, the next one of the same text
};

ValueOccurrences index_long_values(const std::vector<LinkField>& fields) {
    ValueOccurrences index;
    std::size_t total = 0;
    for (const LinkField& f : fields) total += f.long_values.size();
    index.first.reserve(fields.size() + 1);
    index.field.reserve(total);
    index.next.assign(total, kNone);
    std::unordered_map<std::string_view, std::uint32_t> last;
    last.reserve(total);
    for (std::uint32_t i = 0; i < fields.size(); ++i) {
        index.first.push_back(static_cast<std::uint32_t>(index.field.size()));
        for (const std::string_view value : fields[i].long_values) {
            const auto occurrence = static_cast<std::uint32_t>(index.field.size());
            index.field.push_back(i);
            const auto [it, inserted] = last.try_emplace(value, occurrence);
            if (!inserted) {
                index.next[it->second] = occurrence;
                it->second = occurrence;
            }
        }
    }
    index.first.push_back(static_cast<std::uint32_t>(index.field.size()));
    return index;
}

}  // namespace

std::vector<LinkField> link_fields(const std::vector<ContainerSchema>& schemas) {
    std::vector<LinkField> fields;
    for (std::size_t s = 0; s < schemas.size(); ++s) {
        const ContainerSchema& schema = schemas[s];
        const std::string path = schema.database + "/" + schema.container;
        for (const FieldInfo& info : schema.fields) {
            if (is_system_property(info.name) || !holds_string_or_number(info)) continue;
            fields.push_back(LinkField{
                .path = path,
                .lower_name = platform::text::to_lower(info.name),
                .name = info.name,
                .schema_index = s,
                .seen_in = info.seen_in,
                .sampled_docs = schema.sampled_docs,
                .distinct = info.distinct,
                .long_values = long_values_of(info.values),
                .presence = ratio(info.seen_in, schema.sampled_docs),
                .distinct_ratio = ratio(info.distinct, info.seen_in),
                .id_like = mostly_identifiers(info.values),
            });
        }
    }
    return fields;
}

// The result is that of visiting every pair i < j in ascending order and uniting the linked
// ones. Instead of testing all pairs, the linked partners of i are found through the name chain
// and the value occurrences. Visiting i's partners in any order gives the same roots: every
// union made while i is visited hangs a group under the root of i, which stays the root.
std::vector<std::vector<std::size_t>> group_links(const std::vector<LinkField>& fields) {
    const auto count = static_cast<std::uint32_t>(fields.size());
    UnionFind groups(count);
    const std::vector<std::uint32_t> same_name = next_with_same_name(fields);
    const ValueOccurrences values = index_long_values(fields);
    std::vector<std::uint32_t> shared_with(count, 0);
    std::vector<std::uint32_t> touched;

    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t schema = fields[i].schema_index;
        for (std::uint32_t j = same_name[i]; j != kNone; j = same_name[j]) {
            if (fields[j].schema_index != schema) groups.unite(i, j);
        }
        for (std::uint32_t k = values.first[i]; k < values.first[i + 1]; ++k) {
            for (std::uint32_t later = values.next[k]; later != kNone; later = values.next[later]) {
                const std::uint32_t j = values.field[later];
                if (fields[j].schema_index == schema) continue;
                if (shared_with[j] == 0) touched.push_back(j);
                if (++shared_with[j] == 2) groups.unite(i, j);
            }
        }
        for (const std::uint32_t j : touched) shared_with[j] = 0;
        touched.clear();
    }

    std::vector<std::vector<std::size_t>> by_root(count);
    for (std::uint32_t i = 0; i < count; ++i) by_root[groups.find(i)].push_back(i);
    std::vector<std::vector<std::size_t>> result;
    for (std::vector<std::size_t>& members : by_root) {
        if (!members.empty()) result.push_back(std::move(members));
    }
    return result;
}

}  // namespace larkspur::services::discover

// Builds the working record of every field that may be a key and groups the fields that link
// containers, by name or by shared long values, with a union-find.
#include "services/discover/key_links.hpp"

#include "platform/text/text.hpp"
#include "services/discover/text_slots.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace larkspur::services::discover {
namespace {

using local_store::ContainerSchema;
using local_store::FieldInfo;

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

bool holds_string_or_number(const FieldInfo& field) {
    return std::ranges::any_of(field.types,
                               [](const std::string& type) { return type == "string" || type == "number"; });
}

float ratio(std::uint64_t part, std::uint64_t whole) {
    return whole == 0 ? 0.0f : static_cast<float>(part) / static_cast<float>(whole);
}

// The long values of a field and whether most of its values look like identifiers, in one walk
// over the values: walking the recorded sets is most of the cost of the whole discovery.
struct ValueSummary {
    std::vector<std::string_view> long_values;
    bool id_like = false;
};

ValueSummary summarize_values(const std::set<std::string>& values) {
    ValueSummary summary;
    summary.long_values.reserve(values.size());
    std::size_t id_like = 0;
    for (const std::string& value : values) {
        if (value.size() < kLongValueBytes) continue;  // too short to look like an identifier too
        summary.long_values.push_back(value);
        if (looks_like_id(value)) ++id_like;
    }
    summary.id_like = !values.empty() && 2 * id_like > values.size();
    return summary;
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

// The fields that hold one text (a lower-cased name, or a long value) as a chain in ascending
// field order. An entry is one text of one field; entries are numbered field by field.
struct TextChains {
    std::vector<std::uint32_t> first;  // per field, its first entry; first[F] ends the last field
    std::vector<std::uint32_t> field;  // per entry, its field
    std::vector<std::uint32_t> next;   // per entry, the entry of the same text in the next field
    std::vector<std::uint32_t> text;   // per entry, the first entry of its text: the text's number
};

// `texts_of(i)` gives the texts of field i, each once.
template <class TextsOf>
TextChains chain_texts(std::uint32_t count, std::size_t total, TextsOf texts_of) {
    TextChains chains;
    chains.first.reserve(count + 1);
    chains.field.reserve(total);
    chains.text.reserve(total);
    chains.next.assign(total, kNone);
    TextSlots last_entry(total);
    for (std::uint32_t i = 0; i < count; ++i) {
        chains.first.push_back(static_cast<std::uint32_t>(chains.field.size()));
        for (const std::string_view text : texts_of(i)) {
            const auto entry = static_cast<std::uint32_t>(chains.field.size());
            bool inserted = false;
            std::uint32_t& previous = last_entry.find_or_insert(text, entry, inserted);
            chains.field.push_back(i);
            chains.text.push_back(inserted ? entry : chains.text[previous]);
            if (!inserted) chains.next[previous] = entry;
            previous = entry;
        }
    }
    chains.first.push_back(static_cast<std::uint32_t>(chains.field.size()));
    return chains;
}

// Calls `visit` with every later field that shares a text with field i, skipping texts whose
// later fields are all known to be in i's group already. Such a text is marked settled: its
// later fields are then also in the group of each of them, so no later visit can unite anything
// through it. A text is only marked when every later field was found in i's group.
template <class Visit>
void visit_later_fields(const TextChains& chains, std::vector<bool>& settled, std::uint32_t i, UnionFind& groups,
                        Visit visit) {
    const std::uint32_t root = groups.find(i);  // unions made while visiting i keep this root
    for (std::uint32_t entry = chains.first[i]; entry < chains.first[i + 1]; ++entry) {
        const std::uint32_t text = chains.text[entry];
        if (settled[text]) continue;
        bool all_in_group = true;
        for (std::uint32_t later = chains.next[entry]; later != kNone; later = chains.next[later]) {
            const std::uint32_t j = chains.field[later];
            visit(j);
            all_in_group = all_in_group && groups.find(j) == root;
        }
        if (all_in_group) settled[text] = true;
    }
}

}  // namespace

std::vector<LinkField> link_fields(const std::vector<ContainerSchema>& schemas) {
    std::vector<LinkField> fields;
    std::size_t field_count = 0;
    for (const ContainerSchema& schema : schemas) field_count += schema.fields.size();
    fields.reserve(field_count);
    for (std::size_t s = 0; s < schemas.size(); ++s) {
        const ContainerSchema& schema = schemas[s];
        const std::string path = schema.database + "/" + schema.container;
        for (const FieldInfo& info : schema.fields) {
            if (is_system_property(info.name) || !holds_string_or_number(info)) continue;
            ValueSummary values = summarize_values(info.values);
            fields.push_back(LinkField{
                .path = path,
                .lower_name = platform::text::to_lower(info.name),
                .name = info.name,
                .schema_index = s,
                .seen_in = info.seen_in,
                .sampled_docs = schema.sampled_docs,
                .distinct = info.distinct,
                .long_values = std::move(values.long_values),
                .presence = ratio(info.seen_in, schema.sampled_docs),
                .distinct_ratio = ratio(info.distinct, info.seen_in),
                .id_like = values.id_like,
            });
        }
    }
    return fields;
}

// The result is that of visiting every pair i < j in ascending order and uniting the linked
// ones. Instead of testing all pairs, the partners of i are found through chains of equal names
// and equal long values. Visiting i's partners in any order gives the same roots, since every
// union made while i is visited hangs a group under the root of i, which stays the root; and a
// pair already in one group changes nothing, so texts settled within one group are skipped.
std::vector<std::vector<std::size_t>> group_links(const std::vector<LinkField>& fields) {
    const auto count = static_cast<std::uint32_t>(fields.size());
    std::size_t long_value_count = 0;
    for (const LinkField& f : fields) long_value_count += f.long_values.size();
    const TextChains names = chain_texts(
        count, count, [&](std::uint32_t i) { return std::array<std::string_view, 1>{fields[i].lower_name}; });
    const TextChains values = chain_texts(
        count, long_value_count, [&](std::uint32_t i) -> const auto& { return fields[i].long_values; });
    std::vector<bool> settled_names(count, false);
    std::vector<bool> settled_values(long_value_count, false);
    // The schema of each field, packed: the walks below look it up for every entry they meet.
    std::vector<std::size_t> schema_of(count);
    for (std::uint32_t i = 0; i < count; ++i) schema_of[i] = fields[i].schema_index;
    std::vector<std::uint32_t> shared_with(count, 0);
    std::vector<std::uint32_t> touched;

    UnionFind groups(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t schema = schema_of[i];
        visit_later_fields(names, settled_names, i, groups, [&](std::uint32_t j) {
            if (schema_of[j] != schema) groups.unite(i, j);
        });
        visit_later_fields(values, settled_values, i, groups, [&](std::uint32_t j) {
            if (schema_of[j] == schema) return;
            if (shared_with[j] == 0) touched.push_back(j);
            if (++shared_with[j] == 2) groups.unite(i, j);
        });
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

// Order-by and rows suggestions: qualifying fields filed under their lower-cased path, one
// suggestion per path, ordered by the number of containers that have it.
#include "services/discover/field_candidates.hpp"

#include "platform/text/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>

namespace larkspur::services::discover {
namespace {

using local_store::ContainerSchema;
using local_store::FieldInfo;

// Longest value, in bytes, that a rows field may hold; a value of exactly 60 bytes still passes.
constexpr std::size_t kLongestRowsValue = 60;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Checks only the first eight characters (four digits, a dash, two digits, a dash) but needs at
// least ten, so "2024-01" fails while "2024-01-17T08:00" passes.
bool is_date_like(std::string_view value) {
    return value.size() >= 10 && is_digit(value[0]) && is_digit(value[1]) && is_digit(value[2]) && is_digit(value[3]) &&
           value[4] == '-' && is_digit(value[5]) && is_digit(value[6]) && value[7] == '-';
}

// Accepts an optional plus sign followed by digits only, so "1700000000.5" or an empty string is
// rejected.
bool is_epoch_like(std::string_view value) {
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        // A negative number, whether it fits or not, lies in neither range.
        if (value.front() == '-') return false;
        value.remove_prefix(1);
    }
    if (value.empty() || !std::ranges::all_of(value, is_digit)) return false;
    // Digits are accumulated against the int64 maximum, so a digit string of any length that would
    // pass it is rejected instead of wrapping around.
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t number = 0;
    for (const char c : value) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // This is number * 10 + digit > kMax rearranged so that the test itself cannot overflow.
        if (number > (kMax - digit) / 10) return false;
        number = number * 10 + digit;
    }
    // There are two inclusive windows: 1e9 to 4e9 for seconds and 1e12 to 4e12 for milliseconds.
    // Both 999999999 and 4000000001 fall outside.
    return (number >= 1'000'000'000ULL && number <= 4'000'000'000ULL) ||
           (number >= 1'000'000'000'000ULL && number <= 4'000'000'000'000ULL);
}

// At least 60 percent of the recorded values. The walk stops once more than 40 percent are
// known to lack the shape, which for most fields is soon.
bool mostly_timestamps(const std::set<std::string>& values) {
    if (values.empty()) return false;
    // The test 5 * (size - unshaped) < 3 * size means fewer than 60 percent could be shaped even
    // if every value left were. With 10 values, needed is 30: the fourth miss leaves 5 * 6 = 30
    // and the walk goes on, while the fifth leaves 25 and returns false.
    const std::size_t needed = 3 * values.size();
    std::size_t unshaped = 0;
    for (const std::string& value : values) {
        if (!has_timestamp_shape(value) && 5 * (values.size() - ++unshaped) < needed) return false;
    }
    return true;
}

// Only asks whether "string" is among the recorded types; other types beside it do not matter.
bool holds_strings(const FieldInfo& field) { return std::ranges::find(field.types, "string") != field.types.end(); }

// Enough documents, few enough values that repeat, all short, and not identifiers.
bool splits_into_rows(const FieldInfo& field, std::uint64_t sampled_docs) {
    if (!holds_strings(field) || sampled_docs == 0) return false;
    // Only presence below one half is rejected, so 10 holders of 20 sampled documents gives
    // exactly 0.5 and passes.
    if (static_cast<float>(field.seen_in) / static_cast<float>(sampled_docs) < 0.5f) return false;
    if (field.distinct < 2 || field.distinct > 25) return false;
    // The near-unique test applies only above 7 holders. So 7 values over 7 holders passes, 7 over
    // 8 (0.875) fails, and 8 over 10 (exactly 0.8) passes.
    if (field.seen_in > 7 && static_cast<float>(field.distinct) / static_cast<float>(field.seen_in) > 0.8f) {
        return false;
    }
    std::size_t id_like = 0;
    for (const std::string& value : field.values) {
        // A single value over 60 bytes rejects the whole field at once.
        if (value.size() > kLongestRowsValue) return false;
        if (looks_like_id(value)) ++id_like;
    }
    // Rejects only when identifier-like values are more than half of the recorded ones: 1 of 2
    // passes, 2 of 3 fails.
    return 2 * id_like <= field.values.size();
}

// Collects every field filed under one lower-cased path. A container is appended once per field,
// so a container holding two spellings appears twice and counts twice in the score.
struct Filed {
    std::string name;  // as stored in the first field filed here
    std::vector<std::string> containers;
    // The largest distinct count over the filed fields, not their sum; the rows note reports it.
    std::uint64_t largest_distinct = 0;
};

using FiledByLowerName = std::map<std::string, Filed>;

void file_field(FiledByLowerName& filed, const FieldInfo& field, const std::string& container) {
    // The lower-cased name is the map key, so "createdAt" and "CreatedAt" share one entry and
    // iteration runs in lower-cased name order.
    auto [it, inserted] = filed.try_emplace(platform::text::to_lower(field.name));
    if (inserted) it->second.name = field.name;
    it->second.containers.push_back(container);
    it->second.largest_distinct = std::max(it->second.largest_distinct, field.distinct);
}

// One candidate per filed path, in lower-cased name order, scored by its number of containers.
template <class NoteOf>
std::vector<FieldCandidate> candidates_of(FiledByLowerName& filed, NoteOf note_of) {
    std::vector<FieldCandidate> candidates;
    for (auto& [lower_name, entry] : filed) {
        const std::size_t count = entry.containers.size();
        // The count and the note are taken before the entry's name and containers are moved out
        // below, so `filed` is consumed by this call.
        std::string note = note_of(entry);
        candidates.push_back(FieldCandidate{
            .field = lower_name,
            .name = std::move(entry.name),
            .containers = std::move(entry.containers),
            .note = std::move(note),
            .score = static_cast<float>(count),
        });
    }
    return candidates;
}

// More containers first, then by name; stable, so equal ones keep their lower-cased name order.
void sort_best_first(std::vector<FieldCandidate>& candidates) {
    // The name tiebreak compares the bytes of the stored spelling, so upper case sorts before
    // lower case: "Region" comes before "status".
    std::ranges::stable_sort(candidates, [](const FieldCandidate& a, const FieldCandidate& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.name < b.name;
    });
}

}  // namespace

bool has_timestamp_shape(std::string_view value) { return is_date_like(value) || is_epoch_like(value); }

std::vector<FieldCandidate> order_by_candidates(const std::vector<ContainerSchema>& schemas,
                                                const std::vector<std::string>& containers) {
    // `containers` must have an entry for every index of `schemas`; the two are read in parallel.
    FiledByLowerName filed;
    for (std::size_t s = 0; s < schemas.size(); ++s) {
        for (const FieldInfo& field : schemas[s].fields) {
            // Fields with no recorded values cannot be judged, so they are skipped.
            if (is_system_property(field.name) || field.values.empty()) continue;
            if (mostly_timestamps(field.values)) file_field(filed, field, containers[s]);
        }
    }
    std::vector<FieldCandidate> candidates = candidates_of(filed, [](const Filed& entry) {
        return fmt::format("timestamp-shaped, in {} container(s)", entry.containers.size());
    });
    // Appended after filing, so it never merges with a field spelled "_ts". Its score of 0.5 is
    // below the 1 that every filed path has, so the sort leaves it last; it lists every container.
    candidates.push_back(FieldCandidate{
        .field = "_ts",
        .name = "_ts",
        .containers = containers,
        .note = "Cosmos write time — always present, but not your domain timestamp",
        .score = 0.5f,
    });
    sort_best_first(candidates);
    return candidates;
}

std::vector<FieldCandidate> rows_candidates(const std::vector<ContainerSchema>& schemas,
                                            const std::vector<std::string>& containers) {
    FiledByLowerName filed;
    for (std::size_t s = 0; s < schemas.size(); ++s) {
        for (const FieldInfo& field : schemas[s].fields) {
            if (is_system_property(field.name)) continue;
            // Unlike the order-by list, no fixed candidate is added here, so the result may be
            // empty.
            if (splits_into_rows(field, schemas[s].sampled_docs)) file_field(filed, field, containers[s]);
        }
    }
    std::vector<FieldCandidate> candidates = candidates_of(filed, [](const Filed& entry) {
        return fmt::format("{} distinct values, in {} container(s)", entry.largest_distinct, entry.containers.size());
    });
    sort_best_first(candidates);
    return candidates;
}

}  // namespace larkspur::services::discover

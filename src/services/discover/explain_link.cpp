// Turns one group of linked fields into a key candidate: the best field per container, the
// shared values, the display name and identity, and the scored lines of evidence.
#include "services/discover/key_links.hpp"

#include "services/discover/text_slots.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <set>

namespace larkspur::services::discover {
namespace {

// The words are matched as substrings of the lower-cased name: "meta.sessionKey" qualifies through
// "session", while "request_id" does not contain "requestid".
constexpr std::array<std::string_view, 6> kConventionWords = {"correlation",  "trace",   "requestid",
                                                              "conversation", "session", "flowid"};

// A later field of the same container represents it only when it holds more values, or as
// many values in more documents.
bool represents_better(const LinkField& candidate, const LinkField& kept) {
    // The comparison is strict, so on a full tie the field met first is kept.
    if (candidate.distinct != kept.distinct) return candidate.distinct > kept.distinct;
    return candidate.seen_in > kept.seen_in;
}

// Keeps one field per container path. The map holds pointers into `fields`, so it must not outlive
// that vector, and every index in `members` must be valid for it.
ChosenMembers choose_members(const std::vector<LinkField>& fields, std::span<const std::size_t> members) {
    ChosenMembers chosen;
    for (const std::size_t index : members) {
        const LinkField& field = fields[index];
        const auto [it, inserted] = chosen.try_emplace(field.path, &field);
        if (!inserted && represents_better(field, *it->second)) it->second = &field;
    }
    return chosen;
}

// Long values held by two or more of the chosen members; one member per container, so these
// are the values seen in more than one container.
std::uint64_t count_shared(const ChosenMembers& chosen) {
    // With fewer than two containers, no value can appear in two of them.
    if (chosen.size() < 2) return 0;
    std::size_t total = 0;
    for (const auto& [path, member] : chosen) total += member->long_values.size();
    TextSlots seen(total);
    std::uint64_t shared = 0;
    for (const auto& [path, member] : chosen) {
        for (const std::string_view value : member->long_values) {
            // Values are unique within a member, so a text met again comes from another one.
            bool inserted = false;
            // A new text gets a slot marked 0. When it is met again it is counted once and marked
            // 1, so a value found in three containers still adds only one. Two values found in
            // three and two containers give a count of 2.
            std::uint32_t& counted = seen.find_or_insert(value, 0, inserted);
            if (!inserted && counted == 0) {
                ++shared;
                counted = 1;
            }
        }
    }
    return shared;
}

// The name borne by most members; then the shortest; then the one that sorts last.
std::string display_name(const ChosenMembers& chosen) {
    // The map orders names bytewise, so when count and length tie, the later name wins:
    // "CorrelationId" against "correlationid" yields the lower-case one.
    std::map<std::string_view, std::size_t> uses;
    for (const auto& [path, member] : chosen) ++uses[member->name];
    // The search starts empty with zero uses, so the first name always wins the first round; with
    // no members the result is empty.
    std::string_view best;
    std::size_t best_uses = 0;
    for (const auto& [name, count] : uses) {
        const bool better =
            count > best_uses ||
            (count == best_uses && (name.size() < best.size() || (name.size() == best.size() && name > best)));
        if (better) {
            best = name;
            best_uses = count;
        }
    }
    return std::string(best);
}

std::string identity(const ChosenMembers& chosen) {
    std::string smallest;
    bool first = true;
    for (const auto& [path, member] : chosen) {
        std::string text = std::string(path) + '\x01' + std::string(member->name);
        // U+0001 sorts below every printable character, so "db/a" plus U+0001 comes before
        // "db/a-b". With no members the identity is empty.
        if (first || text < smallest) smallest = std::move(text);
        first = false;
    }
    return smallest;
}

bool follows_convention(std::string_view lower_name) {
    return std::ranges::any_of(kConventionWords,
                               [&](std::string_view word) { return lower_name.find(word) != std::string_view::npos; });
}

// The set is sorted bytewise, so "orderRef" precedes "order_id" because "R" sorts below "_".
std::string joined(const std::set<std::string_view>& names) {
    std::string text;
    for (const std::string_view name : names) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

// fmt's fixed-point formatting does the rounding: 0.4878 prints as 49 and 0.125 as 12.
std::string whole_percent(float fraction) { return fmt::format("{:.0f}", fraction * 100.0f); }

// The score terms, in the order the reasons are listed; all of it in 32-bit floats.
void score_and_reasons(KeyCandidate& candidate, const std::set<std::string_view>& names, std::size_t id_like_members,
                       bool convention) {
    const std::size_t n = candidate.entries.size();
    auto reason = [&](std::string text, bool positive) {
        candidate.reasons.push_back(KeyReason{.text = std::move(text), .positive = positive});
    };

    // The container term gives 3 per container beyond the first, capped at six containers: one
    // container gives 0, three give 6, seven give 15, and an empty group gives -3.
    float score = (static_cast<float>(std::min<std::size_t>(n, 6)) - 1.0f) * 3.0f;
    if (n >= 2) {
        reason(fmt::format("present in {} containers", n), true);
    } else {
        reason("only in one container — nothing to trace across", false);
    }
    if (candidate.shared > 0) {
        reason(fmt::format("{} values seen in more than one container", candidate.shared), true);
        // At most ten shared values count: 2 shared values give 4.6 and 25 give 7.
        score += static_cast<float>(std::min<std::uint64_t>(candidate.shared, 10)) * 0.3f + 4.0f;
    } else if (n >= 2) {
        reason("no shared values in the sample — the link is unproven", false);
    }
    if (names.size() >= 2) reason("same values under different names: " + joined(names), true);
    // The test is strictly more than half: 2 of 3 qualifies and 2 of 4 does not.
    if (2 * id_like_members > n) {
        reason("values look like identifiers", true);
        score += 1.5f;
    }
    // The test is strict, so a mean ratio of exactly 0.15 gives no warning, but a mean that rounds
    // just below 0.15 in 32-bit floats does.
    if (candidate.distinct_ratio < 0.15f) {
        reason(fmt::format("only {}% distinct values — looks like a status, not an id",
                           whole_percent(candidate.distinct_ratio)),
               false);
        score += -5.0f;
    }
    // This only adds a warning; low presence already lowers the score through the presence term
    // below.
    if (candidate.presence < 0.5f) {
        reason(fmt::format("set on only {}% of sampled documents", whole_percent(candidate.presence)), false);
    }
    // Adds twice the mean presence, which is 2 when every sampled document holds the field.
    score = (candidate.presence + candidate.presence) + score;
    if (convention) {
        reason("name follows a common id convention", true);
        score += 1.0f;
    }
    candidate.score = score;
}

}  // namespace

// Entries follow the map's iteration order, which is the byte order of the paths; each entry
// copies the counts of the chosen field.
std::vector<KeyEntry> key_entries(const ChosenMembers& chosen) {
    std::vector<KeyEntry> entries;
    entries.reserve(chosen.size());
    for (const auto& [path, member] : chosen) {
        entries.push_back(KeyEntry{
            .container = std::string(path),
            .field = std::string(member->name),
            .seen_in = member->seen_in,
            .sampled_docs = member->sampled_docs,
            .distinct = member->distinct,
        });
    }
    return entries;
}

KeyCandidate explain_link(const std::vector<LinkField>& fields, std::span<const std::size_t> members,
                          const std::vector<std::string>& containers) {
    const ChosenMembers chosen = choose_members(fields, members);
    KeyCandidate candidate;
    candidate.shared = count_shared(chosen);
    candidate.entries = key_entries(chosen);
    const std::size_t n = candidate.entries.size();

    float presence_sum = 0.0f;
    float ratio_sum = 0.0f;
    std::size_t id_like_members = 0;
    bool convention = false;
    std::set<std::string_view> names;
    // The sums run in 32-bit floats in path order, and the tests depend on the rounding this
    // gives.
    for (const auto& [path, member] : chosen) {
        presence_sum += member->presence;
        ratio_sum += member->distinct_ratio;
        if (member->id_like) ++id_like_members;
        convention = convention || follows_convention(member->lower_name);
        names.insert(member->name);
    }
    // The divisor is at least 1, so an empty group gets means of zero instead of a division by
    // zero.
    const auto divisor = static_cast<float>(std::max<std::size_t>(n, 1));
    candidate.presence = presence_sum / divisor;
    candidate.distinct_ratio = ratio_sum / divisor;
    candidate.name = display_name(chosen);
    candidate.id = identity(chosen);
    // Scoring reads shared, entries, presence and distinct_ratio, so all four must be set before
    // this call.
    score_and_reasons(candidate, names, id_like_members, convention);

    // Missing containers keep the order of `containers`, not the order of the map.
    for (const std::string& path : containers) {
        if (!chosen.contains(path)) candidate.missing.push_back(path);
    }
    // The two flags use the same tests as the names line and the identifier line of the reasons.
    candidate.mixed_names = names.size() >= 2;
    candidate.id_like = 2 * id_like_members > n;
    return candidate;
}

}  // namespace larkspur::services::discover

// Tests of the field records of the key discovery and of their grouping.
#include "services/discover/key_links.hpp"
#include "services/discover/test_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace larkspur::services::discover {
namespace {

using namespace fixture;
using Groups = std::vector<std::vector<std::size_t>>;

// Collects the stored name of each record in record order, so the expectations check both which
// fields survive the filter and their order; the views point into the schemas, which must outlive
// the result.
std::vector<std::string_view> names_of(const std::vector<LinkField>& fields) {
    std::vector<std::string_view> names;
    for (const LinkField& f : fields) names.push_back(f.name);
    return names;
}

// Of the first schema's twelve fields only three remain: the six top-level system properties go,
// "meta._ts" stays because only whole top-level names count, and "flag", "body" and "tags" go for
// having no string or number type, while a null type beside a number or string does not drop
// "maybe" or "Ref".
TEST(LinkFields, LeavesOutSystemPropertiesAndFieldsWithoutTextOrNumbers) {
    const std::vector<ContainerSchema> schemas = {
        schema("db/a", 20,
               {field("_ts", {"1700000000"}, 20, {"number"}), field("_rid", {"abc"}, 20),
                field("_lsn", {"12"}, 20, {"number"}), field("_self", {"x"}, 20), field("_etag", {"y"}, 20),
                field("_attachments", {"z"}, 20), field("meta._ts", {"1700000000"}, 20, {"number"}),
                field("flag", {}, 20, {"bool"}), field("body", {}, 20, {"object"}), field("tags", {}, 20, {"array"}),
                field("maybe", {}, 20, {"null", "number"}), field("Ref", {"x"}, 20, {"null", "string"})}),
        schema("db/b", 0, {field("id", {}, 0)}),
    };
    const std::vector<LinkField> fields = link_fields(schemas);
    EXPECT_THAT(names_of(fields), testing::ElementsAre("meta._ts", "maybe", "Ref", "id"));
    EXPECT_EQ(fields[2].lower_name, "ref");
    EXPECT_EQ(fields[2].path, "db/a");
    // The field of the second schema carries that schema's position, 1, even though its container
    // sampled no documents and the field has no values.
    EXPECT_EQ(fields[3].schema_index, 1u);
    EXPECT_EQ(fields[3].presence, 0.0f);        // no sampled documents
    EXPECT_EQ(fields[3].distinct_ratio, 0.0f);  // never seen
}

// The fixture stores values as a set, so "ÖrderRef" records five distinct values with seen_in 10
// in 20 sampled documents, giving presence 10 / 20 = 0.5 and distinct_ratio 5 / 10 = 0.5.
TEST(LinkFields, KeepsLongValuesRatiosAndIdentifierShare) {
    const std::vector<ContainerSchema> schemas = {
        schema("db/a", 20,
               {field("ÖrderRef", {"1234567", "12345678", "ORD20240117X9", "ORD20240117X8", "short"}, 10),
                field("half", {"ORD20240117X9", "ORD20240117X8", "a", "b"}, 8)})};
    const std::vector<LinkField> fields = link_fields(schemas);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].lower_name, "örderref");  // lower-cased beyond ASCII
    // "1234567" (7 bytes) and "short" fall below kLongValueBytes; the three kept values sort by
    // bytes, so the digit '1' comes before 'O', and "X8" before "X9".
    EXPECT_THAT(fields[0].long_values, testing::ElementsAre("12345678", "ORD20240117X8", "ORD20240117X9"));
    EXPECT_EQ(fields[0].presence, 0.5f);
    EXPECT_EQ(fields[0].distinct_ratio, 0.5f);
    EXPECT_FALSE(fields[0].id_like);  // 2 of 5 values look like identifiers
    EXPECT_FALSE(fields[1].id_like);  // 2 of 4: not more than half
    // Two identifier-like values out of three exceed one half, so this single-field schema sets
    // id_like; "a" is neither long nor identifier-like.
    const std::vector<ContainerSchema> mostly = {
        schema("db/a", 20, {field("ref", {"ORD20240117X9", "ORD20240117X8", "a"}, 3)})};
    EXPECT_TRUE(link_fields(mostly)[0].id_like);
}

TEST(GroupLinks, LinksByNameOrByTwoSharedLongValuesAcrossContainers) {
    // Two values of 13 bytes each, at least kLongValueBytes, which is exactly the two shared
    // values the link rule needs.
    const std::vector<std::string> two_long = {"ORD20240117X1", "ORD20240117X2"};
    // Groups come out ordered by root, 0, 2, 3, 4, 7, 8, which is why {1, 4, 6} follows the
    // singletons {2} and {3} although its smallest member is 1.
    const std::vector<ContainerSchema> schemas = {
        schema("db/a", 20,
               {field("CorrelationId", {"x"}, 20),      // 0
                field("orderRef", two_long, 20),        // 1
                field("one", {"shared-value-1"}, 20),   // 2
                field("code", {"A1", "B2", "C3"}, 20),  // 3
                field("twin", two_long, 20)}),          // 4: same container as 1
        schema("db/b", 20,
               {field("correlationid", {"y"}, 20),        // 5: by name
                field("order_id", two_long, 20),          // 6: by two long values (with 1 and 4)
                field("uno", {"shared-value-1"}, 20),     // 7: one shared value only
                field("kode", {"A1", "B2", "C3"}, 20)}),  // 8: short values only
    };
    // Field 6 first hangs under 1, then the pair (4, 6) makes 4 the root of that group.
    EXPECT_EQ(group_links(link_fields(schemas)), (Groups{{0, 5}, {2}, {3}, {1, 4, 6}, {7}, {8}}));
}

TEST(GroupLinks, FieldsOfOneContainerNeverLinkEachOtherDirectly) {
    // Both names lower to "id", but pairs with the same schema_index are skipped before names are
    // compared, so each field stays alone.
    const std::vector<ContainerSchema> schemas = {schema("db/a", 20, {field("Id", {"x"}, 20), field("id", {"y"}, 20)})};
    EXPECT_EQ(group_links(link_fields(schemas)), (Groups{{0}, {1}}));
}

TEST(GroupLinks, GroupOrderFollowsTheUnionFindRoots) {
    // Pair (1, 4) links by name first, hanging 4 under 1; pair (3, 4) then hangs the root 1 under
    // 3, so that group comes after the group of field 2.
    const std::vector<std::string> two_long = {"ORD20240117X1", "ORD20240117X2"};
    // Fields 0 to 3 are those of db/a and field 4 is the "key" of db/b, which matches field 1 by
    // name and field 3 by the two long values.
    const std::vector<ContainerSchema> schemas = {
        schema(
            "db/a", 20,
            {field("alpha", {"a"}, 20), field("key", {"k"}, 20), field("beta", {"b"}, 20), field("ref", two_long, 20)}),
        schema("db/b", 20, {field("key", two_long, 20)}),
    };
    // The group's position is set by its root, 3, not by its smallest member, 1.
    EXPECT_EQ(group_links(link_fields(schemas)), (Groups{{0}, {2}, {1, 3, 4}}));
}

// The plain rule the indexed grouping must reproduce: every pair i < j in ascending order.
Groups pairwise_groups(const std::vector<LinkField>& fields) {
    // Each field starts as its own root; parent[i] == i marks a root.
    std::vector<std::size_t> parent(fields.size());
    for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
    // Follows parent links to the root, pointing each visited entry at its grandparent on the way,
    // which shortens later lookups without changing any root.
    auto find = [&](std::size_t i) {
        while (parent[i] != i) {
            parent[i] = parent[parent[i]];
            i = parent[i];
        }
        return i;
    };
    // Checks each value of the shorter list against the longer by binary search, which relies on
    // long_values being sorted in byte order as link_fields gives them.
    auto shares_two = [](const LinkField& a, const LinkField& b) {
        const auto& small = a.long_values.size() <= b.long_values.size() ? a.long_values : b.long_values;
        // Compares addresses rather than sizes, so when both lists have equal length the other
        // field's list is still taken as the larger.
        const auto& large = &small == &a.long_values ? b.long_values : a.long_values;
        std::size_t common = 0;
        for (const std::string_view v : small) common += std::ranges::binary_search(large, v) ? 1 : 0;
        return common >= 2;
    };
    for (std::size_t i = 0; i < fields.size(); ++i) {
        for (std::size_t j = i + 1; j < fields.size(); ++j) {
            // Same-container pairs are skipped outright, though they can still end up in one group
            // through a field of another container, as fields 1 and 4 do above.
            if (fields[i].schema_index == fields[j].schema_index) continue;
            if (fields[i].lower_name == fields[j].lower_name || shares_two(fields[i], fields[j])) {
                const std::size_t root_i = find(i);
                const std::size_t root_j = find(j);
                // The later field's root hangs under the earlier field's root; group_links must
                // make the same choice in the same pair order, or the roots, and so the order of
                // groups, differ.
                if (root_i != root_j) parent[root_j] = root_i;
            }
        }
    }
    // A map keyed by root yields groups in ascending root order, and the ascending loop over i
    // keeps each group's members ascending.
    std::map<std::size_t, std::vector<std::size_t>> by_root;
    for (std::size_t i = 0; i < fields.size(); ++i) by_root[find(i)].push_back(i);
    Groups groups;
    for (auto& [root, members] : by_root) groups.push_back(std::move(members));
    return groups;
}

TEST(GroupLinks, MatchesThePairwiseRuleOnRandomSchemas) {
    // A fixed seed makes every round reproducible, so a failing round number can be rerun.
    std::mt19937 random(20240117);
    // Names differing only in case link by lower-cased name; of the value pool, "short", "A1" and
    // "1234567" are under 8 bytes and never count toward a link.
    const std::vector<std::string> names = {"id", "Id", "ref", "Ref", "orderRef", "order_id", "status", "x", "y"};
    const std::vector<std::string> pool = {"ORD20240117X1", "ORD20240117X2", "ORD20240117X3", "ORD20240117X4",
                                           "ORD20240117X5", "ORD20240117X6", "short",         "A1",
                                           "1234567"};
    for (int round = 0; round < 500; ++round) {
        std::vector<ContainerSchema> schemas;
        // One to ten containers, each with up to seven drawn field names; a round with a single
        // container checks that nothing links within it.
        const int containers = 1 + static_cast<int>(random() % 10);
        for (int c = 0; c < containers; ++c) {
            std::vector<FieldInfo> fields;
            std::vector<std::string> taken;
            const int count = static_cast<int>(random() % 8);
            for (int f = 0; f < count; ++f) {
                const std::string& name = names[random() % names.size()];
                // A name already present in the container is skipped, so a container can hold
                // fewer fields than drawn, but "id" and "Id" can both appear and must not link.
                if (std::ranges::find(taken, name) != taken.end()) continue;
                taken.push_back(name);
                std::vector<std::string> values;
                for (const std::string& v : pool) {
                    // Each pool value is kept with chance 1 / (2 + round % 4), cycling through one
                    // half, one third, one quarter and one fifth, so rounds range from dense to
                    // sparse sharing.
                    if (random() % (2 + round % 4) == 0) values.push_back(v);
                }
                fields.push_back(field(name, values, 20));
            }
            schemas.push_back(schema(fmt::format("db/c{}", c), 20, std::move(fields)));
        }
        const std::vector<LinkField> fields = link_fields(schemas);
        // ASSERT stops at the first mismatching round, and the streamed round number identifies
        // it.
        ASSERT_EQ(group_links(fields), pairwise_groups(fields)) << "round " << round;
    }
}

}  // namespace
}  // namespace larkspur::services::discover

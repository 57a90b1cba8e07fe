// Tests of the candidate built from one group: the chosen fields, its name and identity, and
// every line of evidence with its score term.
#include "services/discover/key_links.hpp"
#include "services/discover/test_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

namespace larkspur::services::discover {
namespace {

using namespace fixture;

// Every field of the schemas as one group.
KeyCandidate explain_all(const std::vector<ContainerSchema>& schemas) {
    // Puts every field into one group without calling group_links, so each case decides membership
    // itself.
    const std::vector<LinkField> fields = link_fields(schemas);
    std::vector<std::size_t> members(fields.size());
    std::iota(members.begin(), members.end(), 0);
    return explain_link(fields, members, container_paths(schemas));
}

// Builds one container of 20 documents per pair, each holding a single field. counted's numbers
// are the field's distinct and seen counts, as the boundary cases below show: 3 distinct of 20
// seen, in 40 documents, gives 0.15 and 0.5.
std::vector<ContainerSchema> one_field_each(const std::vector<std::pair<std::string, std::string>>& placed) {
    std::vector<ContainerSchema> schemas;
    for (const auto& [path, name] : placed) schemas.push_back(schema(path, 20, {counted(name, 20, 20)}));
    return schemas;
}

// One scored case: its schemas, the exact reasons in order, and the expected score.
struct ReasonCase {
    std::string title;
    std::vector<ContainerSchema> schemas;
    std::vector<KeyReason> reasons;
    float score;
};

// Twenty-five values sit in each of three containers, so the shared count passes the cap of ten.
const std::vector<std::string> kSharedIds = numbered("3f2a9c1e-77b0-4c2d-a716-", 25, 0, 12);

TEST(ExplainLink, ReasonsAndScoreTerms) {
    // In the two-names case, 2 shared values give 4.6 and presence of 10 in 20 gives 1.0;
    // "order-00001" is not id-like, so there is no identifier line. The status case has 2 distinct
    // values of 20 seen, a ratio of 0.1, hence -5. sessionKey is seen in 4 of 20 documents, a
    // presence of 0.2, which adds 0.4 and a warning, and it matches the convention through
    // "session". In the 12.5 percent case the one value seen gives a distinct ratio of 1, so only
    // the presence line warns.
    const ReasonCase cases[] = {
        {"one container: container term 0, no shared-values line",
         {schema("db/a", 20, {field("note", numbered("note text ", 10), 20)})},
         {{"only in one container — nothing to trace across", false}},
         2.0f},
        {"shared identifiers under a conventional name; shared counts past the cap of 10",
         {schema("db/a", 25, {field("correlationId", kSharedIds, 25)}),
          schema("db/b", 25, {field("correlationId", kSharedIds, 25)}),
          schema("db/c", 25, {field("correlationId", kSharedIds, 25)})},
         {{"present in 3 containers", true},
          {"25 values seen in more than one container", true},
          {"values look like identifiers", true},
          {"name follows a common id convention", true}},
         6.0f + 7.0f + 1.5f + 2.0f + 1.0f},
        {"two names sharing two long values; presence of exactly 0.5 warns of nothing",
         {schema("db/a", 20, {field("orderRef", {"order-00001", "order-00002", "order-00003"}, 10)}),
          schema("db/b", 20, {field("order_id", {"order-00001", "order-00002", "x"}, 10)})},
         {{"present in 2 containers", true},
          {"2 values seen in more than one container", true},
          {"same values under different names: orderRef, order_id", true}},
         3.0f + 4.6f + 1.0f},
        {"a status: only short values shared, few distinct values",
         {schema("db/a", 20, {field("status", {"done", "pending"}, 20)}),
          schema("db/b", 20, {field("status", {"done", "pending"}, 20)})},
         {{"present in 2 containers", true},
          {"no shared values in the sample — the link is unproven", false},
          {"only 10% distinct values — looks like a status, not an id", false}},
         3.0f - 5.0f + 2.0f},
        {"a rarely set field of one container with a conventional nested name",
         {schema("db/a", 20, {field("meta.sessionKey", numbered("sess-", 4), 4)})},
         {{"only in one container — nothing to trace across", false},
          {"set on only 20% of sampled documents", false},
          {"name follows a common id convention", true}},
         0.4f + 1.0f},
        {"names that differ in case link and count as different names",
         one_field_each({{"db/a", "CorrelationId"}, {"db/b", "correlationid"}}),
         {{"present in 2 containers", true},
          {"no shared values in the sample — the link is unproven", false},
          {"same values under different names: CorrelationId, correlationid", true},
          {"name follows a common id convention", true}},
         3.0f + 2.0f + 1.0f},
        {"seven containers score as six",
         one_field_each({{"db/a", "ref"},
                         {"db/b", "ref"},
                         {"db/c", "ref"},
                         {"db/d", "ref"},
                         {"db/e", "ref"},
                         {"db/f", "ref"},
                         {"db/g", "ref"}}),
         {{"present in 7 containers", true}, {"no shared values in the sample — the link is unproven", false}},
         15.0f + 2.0f},
        {"distinct ratio of exactly 0.15 and presence of exactly 0.5 give no warning",
         {schema("db/a", 40, {counted("k", 3, 20)})},
         {{"only in one container — nothing to trace across", false}},
         1.0f},
        {"just under both boundaries",
         {schema("db/a", 41, {counted("k", 2, 20)})},
         {{"only in one container — nothing to trace across", false},
          {"only 10% distinct values — looks like a status, not an id", false},
          {"set on only 49% of sampled documents", false}},
         -5.0f + 2.0f * (20.0f / 41.0f)},
        // Percentages are printed like any fixed-point number: a tie goes to the even neighbour.
        {"a presence of 12.5 percent",
         {schema("db/a", 8, {counted("k", 1, 1)})},
         {{"only in one container — nothing to trace across", false}, {"set on only 12% of sampled documents", false}},
         0.25f},
        // 0 + 0.25 + 0.2 is 0.45 exactly, but in 32-bit floats the mean is 0.14999999.
        {"the mean distinct ratio is taken in 32-bit floats",
         {schema("db/a", 1, {counted("k", 0, 1)}), schema("db/b", 4, {counted("k", 1, 4)}),
          schema("db/c", 5, {counted("k", 1, 5)})},
         {{"present in 3 containers", true},
          {"no shared values in the sample — the link is unproven", false},
          {"only 15% distinct values — looks like a status, not an id", false}},
         6.0f - 5.0f + 2.0f},
    };
    // Each case compares the whole reason list, so an extra or reordered line fails just as a
    // wrong score does.
    for (const ReasonCase& c : cases) {
        const KeyCandidate candidate = explain_all(c.schemas);
        EXPECT_EQ(candidate.reasons, c.reasons) << c.title;
        EXPECT_FLOAT_EQ(candidate.score, c.score) << c.title;
    }
}

// Checks the stored means themselves, not only their effect on the reasons.
TEST(ExplainLink, MeansAreThirtyTwoBitFloats) {
    const KeyCandidate low =
        explain_all({schema("db/a", 1, {counted("k", 0, 1)}), schema("db/b", 4, {counted("k", 1, 4)}),
                     schema("db/c", 5, {counted("k", 1, 5)})});
    // The low case's ratio is the float just below 0.15f, which is why it warns yet still prints
    // as 15%.
    EXPECT_EQ(low.distinct_ratio, std::nextafter(0.15f, 0.0f));
    EXPECT_EQ(low.presence, 1.0f);
    // 20 of 40 documents present and 3 of 20 values distinct: both land exactly on their
    // thresholds.
    const KeyCandidate exact = explain_all({schema("db/a", 40, {counted("k", 3, 20)})});
    EXPECT_EQ(exact.distinct_ratio, 0.15f);
    EXPECT_EQ(exact.presence, 0.5f);
}

// The counts of the field met first and of the later one, and which field should represent db/a.
struct BestMemberCase {
    std::uint64_t first_distinct, first_seen, later_distinct, later_seen;
    std::string expected;
};

TEST(ExplainLink, OneFieldRepresentsEachContainer) {
    // In each case db/a holds two rival fields, and db/b's "other" supplies a second container so
    // the candidate has two entries.
    const BestMemberCase cases[] = {
        {3, 10, 2, 20, "first"},  // more values win over more documents
        {2, 10, 3, 5, "later"},
        {3, 10, 3, 12, "later"},  // as many values in more documents
        {3, 10, 3, 10, "first"},  // a full tie keeps the earlier field
    };
    for (const BestMemberCase& c : cases) {
        const KeyCandidate candidate = explain_all({schema("db/a", 20,
                                                           {counted("first", c.first_distinct, c.first_seen),
                                                            counted("later", c.later_distinct, c.later_seen)}),
                                                    schema("db/b", 20, {counted("other", 5, 5)})});
        ASSERT_EQ(candidate.entries.size(), 2u);
        // db/a's entry comes first because "db/a" sorts before "db/b".
        EXPECT_EQ(candidate.entries[0].field, c.expected) << c.first_distinct << "/" << c.first_seen;
        // The count must come from the kept field, not be mixed from both.
        EXPECT_EQ(candidate.entries[0].distinct, c.expected == "first" ? c.first_distinct : c.later_distinct);
    }
}

TEST(ExplainLink, SharedValuesCountOnlyTheChosenFields) {
    // ref holds three values to twin's one, so ref represents db/a.
    const std::vector<std::string> ids = numbered("ORD20240117X", 4);
    // The field "twin" of db/a loses to "ref" and its values are not counted.
    const KeyCandidate candidate =
        explain_all({schema("db/a", 20, {field("ref", {ids[0], ids[1], ids[2]}, 20), field("twin", {ids[3]}, 20)}),
                     schema("db/b", 20, {field("ref", {ids[0], ids[3]}, 20)}),
                     schema("db/c", 20, {field("ref", {ids[0], ids[1], "short"}, 20)})});
    EXPECT_EQ(candidate.shared, 2u);  // ids[0] in three containers, ids[1] in two
}

// Containers with their field names, and the expected display name and identity.
struct NameCase {
    std::vector<std::pair<std::string, std::string>> placed;
    std::string name;
    std::string id;
};

TEST(ExplainLink, DisplayNameAndIdentity) {
    // First case: each name is used once with the same length, so the lower-case one sorts last
    // and wins, while the identity keeps db/a's own spelling. Second case: corrId is used twice.
    // Third case: the uses are equal, so the shorter reqId wins and db/y gives the smaller
    // identity.
    const NameCase cases[] = {
        {{{"db/a", "CorrelationId"}, {"db/b", "correlationid"}},
         "correlationid",
         "db/a\x01"
         "CorrelationId"},
        {{{"db/c", "correlationId"}, {"db/a", "corrId"}, {"db/b", "corrId"}},
         "corrId",
         "db/a\x01"
         "corrId"},
        {{{"db/z", "requestId"}, {"db/y", "reqId"}},
         "reqId",
         "db/y\x01"
         "reqId"},
        {{{"db/a-b", "x"}, {"db/a", "y"}},
         "y",
         "db/a\x01"
         "y"},  // U+0001 sorts before "-"
    };
    for (const NameCase& c : cases) {
        // The second case lists db/c first, yet the identity still comes from db/a, so input order
        // does not decide it.
        const KeyCandidate candidate = explain_all(one_field_each(c.placed));
        EXPECT_EQ(candidate.name, c.name);
        EXPECT_EQ(candidate.id, c.id);
    }
    // An empty group has no name and no identity, and every listed container is missing.
    const KeyCandidate empty = explain_link({}, {}, {"db/a"});
    EXPECT_EQ(empty.name, "");
    EXPECT_EQ(empty.id, "");
    EXPECT_EQ(empty.missing, (std::vector<std::string>{"db/a"}));
}

TEST(ExplainLink, EntriesInPathOrderMissingInScanOrderAndFlags) {
    const std::vector<std::string> ids = numbered("ORD20240117X", 3);
    // db/b and db/0 have no fields, so both are missing; db/0 stays last in scan order even though
    // it sorts first.
    const std::vector<ContainerSchema> schemas = {
        schema("db/c", 20, {field("Ref", ids, 10)}), schema("db/b", 0, {}), schema("db/a", 20, {field("ref", ids, 5)}),
        schema("db/d", 20, {field("ref", {"a", "b"}, 20)}), schema("db/0", 3, {})};
    // db/d's values "a" and "b" are not identifiers, which leaves 2 of 3 entries id-like; "Ref"
    // and "ref" count as different names.
    const KeyCandidate candidate = explain_all(schemas);
    EXPECT_EQ(
        candidate.entries,
        (std::vector<KeyEntry>{{"db/a", "ref", 5, 20, 3}, {"db/c", "Ref", 10, 20, 3}, {"db/d", "ref", 20, 20, 2}}));
    EXPECT_EQ(candidate.missing, (std::vector<std::string>{"db/b", "db/0"}));
    EXPECT_TRUE(candidate.mixed_names);
    EXPECT_TRUE(candidate.id_like);  // 2 of 3 entries
    const KeyCandidate two_of_four =
        explain_all({schemas[0], schemas[2], schemas[3], schema("db/e", 20, {counted("ref", 2, 2)})});
    EXPECT_FALSE(two_of_four.id_like);  // 2 of 4: not more than half
    EXPECT_FALSE(std::ranges::any_of(two_of_four.reasons,
                                     [](const KeyReason& r) { return r.text == "values look like identifiers"; }));
}

}  // namespace
}  // namespace larkspur::services::discover

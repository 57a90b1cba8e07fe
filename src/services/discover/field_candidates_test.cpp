// Tests of the order-by and rows suggestions.
#include "services/discover/field_candidates.hpp"
#include "services/discover/test_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace larkspur::services::discover {
namespace {

using namespace fixture;

// Runs the function under test with the fixture's container paths for the given schemas.
std::vector<FieldCandidate> order_by_of(const std::vector<ContainerSchema>& schemas) {
    return order_by_candidates(schemas, container_paths(schemas));
}

std::vector<FieldCandidate> rows_of(const std::vector<ContainerSchema>& schemas) {
    return rows_candidates(schemas, container_paths(schemas));
}

// Keeps only the lower-cased keys, for checking the order of the result.
std::vector<std::string> fields_of(const std::vector<FieldCandidate>& candidates) {
    std::vector<std::string> fields;
    for (const FieldCandidate& c : candidates) fields.push_back(c.field);
    return fields;
}

// Returns a copy of `texts` with `more` appended.
std::vector<std::string> with(std::vector<std::string> texts, const std::vector<std::string>& more) {
    texts.insert(texts.end(), more.begin(), more.end());
    return texts;
}

// The fixed write-time candidate as built for the single container "db/a"; every order-by case
// below expects it last.
const FieldCandidate kFixedTs{.field = "_ts",
                              .name = "_ts",
                              .containers = {"db/a"},
                              .note = "Cosmos write time — always present, but not your domain timestamp",
                              .score = 0.5f};

TEST(OrderBy, SixtyPercentOfTheValuesMustBeTimestampShaped) {
    const std::vector<std::string> dates = numbered("2024-01-17T08:00:", 6, 0, 2);
    const std::vector<std::string> texts = numbered("free text ", 5);
    struct Case {
        std::string title;
        FieldInfo field;
        bool qualifies;
    };
    // With 10 values the walk stops at the fifth non-date, so 6 dates pass and 5 fail. The
    // out-of-range case holds 999999999 below the seconds window, 4000000001 above it and a
    // fraction, none of them shaped. "_ts" is skipped by name, while "meta._ts" is filed like any
    // other field.
    const Case cases[] = {
        {"6 dates of 10 values", field("createdAt", with(dates, {texts[0], texts[1], texts[2], texts[3]}), 10), true},
        {"5 dates of 10 values",
         field("createdAt", with({dates[0], dates[1], dates[2], dates[3], dates[4]}, texts), 10), false},
        {"epoch numbers in a number field", field("at", {"1700000000000", "1700000000001"}, 2, {"number"}), true},
        {"epoch seconds out of range", field("at", {"999999999", "4000000001", "1700000000.5"}, 3, {"number"}), false},
        {"no recorded values", counted("createdAt", 0, 20), false},
        {"a system property", field("_ts", {"1700000000"}, 1, {"number"}), false},
        {"a nested _ts is a field of its own", field("meta._ts", {"1700000000"}, 1, {"number"}), true},
    };
    for (const Case& c : cases) {
        const std::vector<FieldCandidate> candidates = order_by_of({schema("db/a", 20, {c.field})});
        ASSERT_FALSE(candidates.empty());
        // The fixed candidate always ends the list, so a qualifying field raises the size from 1
        // to 2.
        EXPECT_EQ(candidates.back(), kFixedTs) << c.title;
        EXPECT_EQ(candidates.size(), c.qualifies ? 2u : 1u) << c.title;
    }
}

TEST(OrderBy, FilesFieldsUnderTheLowerCasedPathAndOrdersBestFirst) {
    const std::vector<std::string> dates = {"2024-01-17", "2024-01-18"};
    // createdAt and CreatedAt, in two containers, merge under "createdat" and keep the first
    // spelling. zAt and ZAT, both in db/a, merge with db/a listed twice, so both paths score 2.
    const std::vector<ContainerSchema> schemas = {
        schema("db/a", 20, {field("createdAt", dates, 2), field("zAt", dates, 2), field("ZAT", dates, 2)}),
        schema("db/b", 20, {field("CreatedAt", dates, 2), field("updated", dates, 2)}),
    };
    const std::vector<FieldCandidate> candidates = order_by_of(schemas);
    // Equal scores fall back to the stored name, so "createdAt" sorts before "zAt".
    EXPECT_EQ(candidates[0], (FieldCandidate{.field = "createdat",
                                             .name = "createdAt",
                                             .containers = {"db/a", "db/b"},
                                             .note = "timestamp-shaped, in 2 container(s)",
                                             .score = 2.0f}));
    // A container holding two spellings is listed twice.
    EXPECT_EQ(candidates[1], (FieldCandidate{.field = "zat",
                                             .name = "zAt",
                                             .containers = {"db/a", "db/a"},
                                             .note = "timestamp-shaped, in 2 container(s)",
                                             .score = 2.0f}));
    // updated scores 1 and so follows both merged pairs; the fixed "_ts" still comes last with
    // every container.
    EXPECT_EQ(candidates[2].field, "updated");
    EXPECT_EQ(candidates[2].note, "timestamp-shaped, in 1 container(s)");
    EXPECT_EQ(candidates[3].field, "_ts");
    EXPECT_EQ(candidates[3].containers, (std::vector<std::string>{"db/a", "db/b"}));
}

TEST(OrderBy, SystemTimeAloneGivesOnlyTheFixedCandidate) {
    const std::vector<ContainerSchema> schemas = {
        schema("db/a", 20, {field("_ts", {"1700000000", "1700000001"}, 20, {"number"}), field("id", {"a", "b"}, 20)})};
    EXPECT_EQ(order_by_of(schemas), (std::vector<FieldCandidate>{kFixedTs}));
}

struct RowsCase {
    std::string title;
    FieldInfo field;
    // Document count of the one container the case's field is placed in.
    std::uint64_t sampled_docs;
    bool qualifies;
};

TEST(Rows, QualifyingTests) {
    const std::vector<std::string> seven = {"a", "b", "c", "d", "e", "f", "g"};
    const std::string sixty(60, 'x');
    // With 20 sampled documents the presence cut is 10 holders. In the ratio cases, 7 values over
    // 8 holders is 0.875 and fails, 7 over 7 holders is not tested at all, and 8 over 10 is
    // exactly 0.8 and passes. Distinct counts must lie in 2 to 25, and a value may be at most 60
    // bytes. One identifier-like value of two still passes, but two of three fail. A field whose
    // types lack "string" is rejected, and _etag is skipped by name.
    const RowsCase cases[] = {
        {"set on fewer than half of the documents", field("status", {"pending", "done", "failed"}, 3), 20, false},
        {"set on exactly half", field("status", {"pending", "done", "failed"}, 10), 20, true},
        {"no sampled documents", field("status", {"pending", "done"}, 0), 0, false},
        {"8 documents, 7 values: ratio above 0.8", field("step", seven, 8), 10, false},
        {"7 documents, 7 values: ratio not tested", field("step", seven, 7), 10, true},
        {"10 documents, 8 values: ratio exactly 0.8", field("step", with(seven, {"h"}), 10), 10, true},
        {"one distinct value", field("kind", {"order"}, 20), 20, false},
        {"two distinct values", field("kind", {"order", "refund"}, 20), 20, true},
        {"25 distinct values", field("kind", numbered("k", 25), 40), 20, true},
        {"26 distinct values", field("kind", numbered("k", 26), 40), 20, false},
        {"a value of 60 bytes", field("kind", {sixty, "b"}, 20), 20, true},
        {"a value of 61 bytes", field("kind", {sixty + "x", "b"}, 20), 20, false},
        {"half of the values identifier-like", field("ref", {"ORD20240117X9", "b"}, 20), 20, true},
        {"most values identifier-like", field("ref", {"ORD20240117X9", "ORD20240117X8", "b"}, 20), 20, false},
        {"numbers only", field("level", {"1", "2", "3"}, 20, {"number"}), 20, false},
        {"strings among other types", field("level", {"1", "2", "3"}, 20, {"null", "number", "string"}), 20, true},
        {"a system property", field("_etag", {"a", "b"}, 20), 20, false},
    };
    for (const RowsCase& c : cases) {
        // Each case is a single field in one container, so a qualifying field gives exactly one
        // candidate.
        EXPECT_EQ(rows_of({schema("db/a", c.sampled_docs, {c.field})}).size(), c.qualifies ? 1u : 0u) << c.title;
    }
}

TEST(Rows, NotesTheLargestDistinctAndOrdersByContainersThenName) {
    const std::vector<ContainerSchema> schemas = {
        schema("db/a", 20, {field("status", numbered("s", 4), 20), field("Region", {"eu", "us"}, 20)}),
        schema("db/b", 20,
               {field("Status", numbered("s", 9), 20), field("region", {"eu", "us"}, 20),
                field("tier", {"gold", "silver"}, 20)}),
    };
    const std::vector<FieldCandidate> rows = rows_of(schemas);
    EXPECT_THAT(fields_of(rows), testing::ElementsAre("region", "status", "tier"));  // Region before status
    EXPECT_EQ(rows[1], (FieldCandidate{.field = "status",
                                       .name = "status",
                                       .containers = {"db/a", "db/b"},
                                       .note = "9 distinct values, in 2 container(s)",
                                       .score = 2.0f}));
    EXPECT_EQ(rows[2].note, "2 distinct values, in 1 container(s)");
    EXPECT_EQ(rows[2].score, 1.0f);
}

}  // namespace
}  // namespace larkspur::services::discover

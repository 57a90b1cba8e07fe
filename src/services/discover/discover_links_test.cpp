// Tests of the whole link analysis over an account's schemas.
#include "services/discover/discovery.hpp"
#include "services/discover/test_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace larkspur::services::discover {
namespace {

using namespace fixture;

// Collects the candidate names in ranking order for the ElementsAre checks.
std::vector<std::string> key_names(const LinkDiscovery& discovery) {
    std::vector<std::string> names;
    for (const KeyCandidate& key : discovery.keys) names.push_back(key.name);
    return names;
}

// An empty account still yields the fixed "_ts" order-by suggestion, with no containers behind it.
TEST(DiscoverLinks, NoSchemas) {
    const LinkDiscovery discovery = discover_links({});
    EXPECT_TRUE(discovery.containers.empty());
    EXPECT_TRUE(discovery.keys.empty());
    EXPECT_TRUE(discovery.rows.empty());
    ASSERT_EQ(discovery.order_by.size(), 1u);
    EXPECT_EQ(discovery.order_by[0].field, "_ts");
    EXPECT_TRUE(discovery.order_by[0].containers.empty());
}

// Three containers of one flow: the correlation id under two names, statuses, times and the
// properties the service adds to every document.
std::vector<ContainerSchema> flow_account() {
    // correlationId and flowRef both use this one list, so every one of its values is shared by
    // all three containers.
    const std::vector<std::string> flows = numbered("3f2a9c1e-77b0-4c2d-a716-", 12, 0, 12);
    const std::vector<std::string> times = numbered("2024-01-17T08:00:", 12, 0, 2);
    // The six system properties are given to every schema so the test can check that none of them
    // surfaces as a key or a row.
    auto system = [](std::uint64_t docs) {
        return std::vector<FieldInfo>{field("_ts", numbered("17000000", 12, 0, 2), docs, {"number"}),
                                      field("_rid", numbered("rid-", 12), docs),
                                      field("_self", numbered("dbs/x/colls/y/docs/", 12), docs),
                                      field("_etag", numbered("etag-", 12), docs),
                                      field("_attachments", {"attachments/"}, docs),
                                      field("_lsn", {"12", "13"}, docs, {"number"})};
    };
    auto with_system = [&](std::vector<FieldInfo> fields) {
        for (FieldInfo& f : system(12)) fields.push_back(std::move(f));
        return fields;
    };
    return {
        schema("shop/orders", 12,
               with_system({field("correlationId", flows, 12), field("createdAt", times, 12),
                            field("status", {"new", "paid"}, 12), field("id", numbered("order-", 12), 12)})),
        schema("shop/payments", 12,
               with_system({field("correlationId", flows, 12), field("createdAt", times, 12),
                            field("status", {"ok", "declined"}, 12), field("id", numbered("pay-", 12), 12)})),
        schema("ship/parcels", 12,
               with_system({field("flowRef", flows, 12), field("id", numbered("parcel-", 12), 12),
                            field("carrier", {"dhl", "ups", "gls"}, 12)})),
    };
}

TEST(DiscoverLinks, FindsTheCorrelationKeyAcrossNamesAndOffersNoSystemProperty) {
    const LinkDiscovery discovery = discover_links(flow_account());
    EXPECT_EQ(discovery.containers, (std::vector<std::string>{"shop/orders", "shop/payments", "ship/parcels"}));
    ASSERT_FALSE(discovery.keys.empty());
    const KeyCandidate& best = discovery.keys[0];
    // correlationId is the name of two of the three chosen fields, so it outnumbers flowRef.
    EXPECT_EQ(best.name, "correlationId");
    // The identity is the smallest path, U+0001, name text. "ship/..." sorts before "shop/..."
    // because "i" precedes "o", so flowRef's container supplies it.
    EXPECT_EQ(best.id,
              "ship/parcels\x01"
              "flowRef");
    EXPECT_EQ(best.entries.size(), 3u);
    EXPECT_TRUE(best.missing.empty());
    // All twelve values are shared, but the shared term counts at most ten of them: 10 × 0.3 + 4
    // gives the 3 + 4 in the score.
    EXPECT_EQ(best.shared, 12u);
    EXPECT_TRUE(best.mixed_names);
    EXPECT_TRUE(best.id_like);
    // 6 + (3 + 4) + 1.5 + 2 + 1, with the names line among the reasons.
    EXPECT_FLOAT_EQ(best.score, 17.5f);
    EXPECT_THAT(best.reasons,
                testing::Contains(KeyReason{"same values under different names: correlationId, flowRef", true}));
    // createdAt 3 + 7 + 2, id 6 + 2, status 3 + 2, carrier 2.
    EXPECT_THAT(key_names(discovery), testing::ElementsAre("correlationId", "createdAt", "id", "status", "carrier"));

    auto is_system = [](std::string_view name) { return is_system_property(name); };
    for (const KeyCandidate& key : discovery.keys) {
        for (const KeyEntry& entry : key.entries) EXPECT_FALSE(is_system(entry.field)) << entry.field;
    }
    for (const FieldCandidate& row : discovery.rows) EXPECT_FALSE(is_system(row.name)) << row.name;
    // The order-by field is the lower-cased path, and the fixed "_ts" comes after the one that was
    // found.
    ASSERT_EQ(discovery.order_by.size(), 2u);
    EXPECT_EQ(discovery.order_by[0].field, "createdat");
    EXPECT_EQ(discovery.order_by[1].field, "_ts");
    ASSERT_EQ(discovery.rows.size(), 2u);
    EXPECT_EQ(discovery.rows[0].field, "status");
    EXPECT_EQ(discovery.rows[1].field, "carrier");
}

TEST(DiscoverLinks, TwoFieldsOfOneContainerJoinedThroughAThirdShareOneEntry) {
    // alt shares values with ref, which joins it to the group through db/b's ref. ref still
    // represents db/a because it has more distinct values (3 against 2), so alt gets no entry and
    // the names stay unmixed.
    const std::vector<std::string> ids = numbered("ORD20240117X", 3);
    const LinkDiscovery discovery =
        discover_links({schema("db/a", 20, {field("ref", ids, 20), field("alt", {ids[0], ids[1]}, 20)}),
                        schema("db/b", 20, {field("ref", ids, 20)})});
    ASSERT_EQ(discovery.keys.size(), 1u);
    EXPECT_EQ(discovery.keys[0].entries,
              (std::vector<KeyEntry>{{"db/a", "ref", 20, 20, 3}, {"db/b", "ref", 20, 20, 3}}));
    EXPECT_FALSE(discovery.keys[0].mixed_names);
}

TEST(DiscoverLinks, EqualScoresAreOrderedByName) {
    // The three fields of one container each form their own candidate with the same score, so only
    // the byte order of their names separates them.
    const LinkDiscovery discovery =
        discover_links({schema("db/a", 20, {counted("b", 20, 20), counted("a", 20, 20), counted("B", 20, 20)})});
    EXPECT_THAT(key_names(discovery), testing::ElementsAre("B", "a", "b"));
}

// Two runs over the same input must compare equal field by field through the defaulted equality.
TEST(DiscoverLinks, SameInputSameResult) { EXPECT_EQ(discover_links(flow_account()), discover_links(flow_account())); }

}  // namespace
}  // namespace larkspur::services::discover

// Log records whose member names hold full stops ("trace.id" as one name, as OpenTelemetry and
// ECS loggers write them) beside records that nest the same fields, served by our gateway over
// real HTTPS: the scan, the key discovery, the follow, the suggestions, the rows and the error
// rules all find both forms.
#include "services/cosmos/scan.hpp"
#include "services/discover/discovery.hpp"
#include "services/trace/regroup.hpp"
#include "services/trace/run.hpp"
#include "services/trace/suggest.hpp"

#include "test_support/stub_az.hpp"
#include "test_support/temp_home.hpp"
#include "test_support/test_gateway.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace larkspur::services::trace {
namespace {

const std::string kPaid = "4bf92f3577b34da6a3ce929d0e0e4736";
const std::string kDeclined = "0af7651916cd43dd8448eb211c80319c";
const std::string kLookup = "5b8efff798038103d269b633813fc60c";

std::vector<std::string> labels(const Lane& lane) {
    std::vector<std::string> out;
    for (const TraceEvent& event : lane.events) out.push_back(event.label);
    return out;
}

std::vector<std::string> reason_texts(const discover::KeyCandidate& key) {
    std::vector<std::string> out;
    for (const discover::KeyReason& reason : key.reasons) out.push_back(reason.text);
    return out;
}

class FlatMemberNames : public ::testing::Test {
 protected:
    void SetUp() override {
        m_gateway = test_support::start_test_gateway(std::filesystem::path(LARKSPUR_SOURCE_DIR) / "tests" / "fixtures" /
                                                     "telemetry");
        auto schemas = cosmos::scan_account(m_gateway->endpoint());
        ASSERT_TRUE(schemas) << schemas.error();
        m_schemas = std::move(*schemas);
        m_links = discover::discover_links(m_schemas);
        ASSERT_FALSE(m_links.keys.empty());
        ASSERT_FALSE(m_links.order_by.empty());
        ASSERT_FALSE(m_links.rows.empty());
    }

    // What Home hands a follow of `value` with the preselected key, order and label.
    TraceSetupChoice setup(std::string value) const {
        TraceSetupChoice choice{.key = m_links.keys.front(),
                                .value = std::move(value),
                                .order_by = m_links.order_by.front().field,
                                .label = m_links.rows.front().field};
        for (std::size_t i = 0; i < m_links.rows.size() && i < 6; ++i) choice.facts.push_back(m_links.rows[i].field);
        return choice;
    }

    TraceResult follow(std::string value) const {
        return follow_value(m_gateway->endpoint(), m_links.containers, setup(std::move(value)));
    }

    test_support::TempHome m_home{"flat-names-home"};
    test_support::StubAz m_az{test_support::StubAz::Start::SignedIn};
    std::unique_ptr<test_support::gateway::Gateway> m_gateway;
    std::vector<local_store::ContainerSchema> m_schemas;
    discover::LinkDiscovery m_links;
};

TEST_F(FlatMemberNames, TheScanNamesBothFormsAlikeAndRecordsTheirValues) {
    ASSERT_EQ(m_links.containers,
              (std::vector<std::string>{"observability/checkout", "observability/edge", "observability/ledger"}));
    for (const local_store::ContainerSchema& schema : m_schemas) {
        const auto field = std::ranges::find(schema.fields, "trace.id", &local_store::FieldInfo::name);
        ASSERT_NE(field, schema.fields.end()) << schema.container;
        EXPECT_EQ(field->types, (std::vector<std::string>{"string"})) << schema.container;
        EXPECT_TRUE(field->values.contains(kPaid)) << schema.container;
        EXPECT_TRUE(field->values.contains(kDeclined)) << schema.container;
    }
}

TEST_F(FlatMemberNames, DiscoveryProposesTheDottedKeyWithItsSharedValues) {
    const discover::KeyCandidate& key = m_links.keys.front();
    EXPECT_EQ(key.name, "trace.id");
    EXPECT_EQ(key.entries.size(), 3u);
    EXPECT_TRUE(key.missing.empty());
    const auto reasons = reason_texts(key);
    EXPECT_NE(std::ranges::find(reasons, "3 values seen in more than one container"), reasons.end());
    EXPECT_EQ(std::ranges::find(reasons, "no shared values in the sample \u2014 the link is unproven"), reasons.end());
    EXPECT_EQ(m_links.order_by.front().field, "event.created");
    EXPECT_EQ(m_links.rows.front().field, "event.action");
}

TEST_F(FlatMemberNames, TheFollowReachesFlatAndNestedContainersWithTimesAndLabels) {
    const TraceResult result = follow(kPaid);
    EXPECT_FALSE(result.fragment);
    EXPECT_EQ(result.total, 6u);
    ASSERT_EQ(result.lanes.size(), 3u);
    // Lanes by their earliest document: the edge took the request, checkout priced it, the ledger posted it.
    EXPECT_EQ(result.lanes[0].name, "observability/edge");
    EXPECT_EQ(result.lanes[1].name, "observability/checkout");
    EXPECT_EQ(result.lanes[2].name, "observability/ledger");
    for (const Lane& lane : result.lanes) {
        EXPECT_EQ(lane.state, LaneState::Reached) << lane.name;
        EXPECT_EQ(lane.field, "trace.id") << lane.name;
        for (const TraceEvent& event : lane.events) {
            EXPECT_TRUE(event.time) << event.id;
            EXPECT_EQ(event.matched, kPaid) << event.id;
        }
    }
    EXPECT_EQ(labels(result.lanes[0]), (std::vector<std::string>{"request-received", "response-sent"}));
    EXPECT_EQ(labels(result.lanes[2]), (std::vector<std::string>{"entry-posted", "entry-settled"}));
    ASSERT_TRUE(result.time_range);
    EXPECT_EQ(result.time_range->t_min, 1'772'438'400'120);  // 2026-03-02T08:00:00.120Z
    EXPECT_EQ(result.time_range->t_max, 1'772'438'402'480);
    EXPECT_EQ(result.matches, (std::vector<ValueMatch>{{.text = kPaid, .count = 6}}));
}

TEST_F(FlatMemberNames, TheFragmentSearchFindsBothForms) {
    const TraceResult result = follow("0AF76519");
    EXPECT_TRUE(result.fragment);
    EXPECT_EQ(result.total, 5u);
    for (const Lane& lane : result.lanes) EXPECT_EQ(lane.state, LaneState::Reached) << lane.name;
}

TEST_F(FlatMemberNames, AContainerWithoutTheValueAwaitsIt) {
    const TraceResult result = follow(kLookup);
    ASSERT_EQ(result.lanes.size(), 3u);
    EXPECT_EQ(result.lanes[2].name, "observability/ledger");
    EXPECT_EQ(result.lanes[2].state, LaneState::Awaiting);
    EXPECT_EQ(result.total, 2u);
}

TEST_F(FlatMemberNames, SuggestionsComeFromBothForms) {
    const discover::KeyCandidate& key = m_links.keys.front();
    const std::string endpoint = m_gateway->endpoint();
    EXPECT_EQ(suggest_values(endpoint, m_links.containers, key, "0af7"), (std::vector<std::string>{kDeclined}));
    // Each container on its own: the ledger nests the key, the edge writes it flat.
    EXPECT_EQ(suggest_values(endpoint, {"observability/ledger"}, key, "4BF9"), (std::vector<std::string>{kPaid}));
    EXPECT_EQ(suggest_values(endpoint, {"observability/edge"}, key, "4bf9"), (std::vector<std::string>{kPaid}));
}

TEST_F(FlatMemberNames, RowsAndErrorRulesReadEitherForm) {
    const TraceResult result = follow(kDeclined);
    ASSERT_EQ(result.total, 5u);
    const TraceResult grouped = group_by_value(result, "log.level", {});
    std::vector<std::pair<std::string, std::size_t>> lanes;
    for (const Lane& lane : grouped.lanes) lanes.emplace_back(lane.name, lane.events.size());
    // The edge's request and checkout's pricing are info; the declined payment is an error;
    // the edge's answer and the ledger's void (nested log → level) are warnings.
    EXPECT_EQ(lanes, (std::vector<std::pair<std::string, std::size_t>>{{"info", 2}, {"error", 1}, {"warn", 2}}));

    const std::vector<local_store::ErrorRule> rules = {
        {.field = "log.level", .display = "", .value = "error"},
        {.field = "event.action", .display = "", .value = "entry-voided"}};
    std::vector<std::string> errored;
    for (const Lane& lane : result.lanes) {
        for (const TraceEvent& event : lane.events) {
            if (matches_error_rule(*event.doc, rules)) errored.push_back(event.label);
        }
    }
    std::ranges::sort(errored);
    EXPECT_EQ(errored, (std::vector<std::string>{"entry-voided", "payment-declined"}));
}

}  // namespace
}  // namespace larkspur::services::trace

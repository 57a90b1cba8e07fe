// The error rules editor: its field options and sampled values from the schemas, rule labels,
// and the editor in the headless host, with a parent that keeps the rules in the local store.
#include "screens/home/error_rules.hpp"

#include "platform/ui/headless/headless_host.hpp"
#include "services/local_store/store.hpp"
#include "test_support/temp_home.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace larkspur::screens::home {
namespace {

using services::discover::FieldCandidate;
using services::local_store::ContainerSchema;
using services::local_store::ErrorRule;
using services::local_store::FieldInfo;
using ui::headless::DomNode;
using ui::headless::HeadlessHost;
using ui::headless::HeadlessWindow;

FieldInfo field(std::string name, std::vector<std::string> types, std::set<std::string> values = {}) {
    return {.name = std::move(name),
            .types = std::move(types),
            .seen_in = 1,
            .distinct = values.size(),
            .values = std::move(values)};
}

ContainerSchema schema(std::string database, std::string container, std::vector<FieldInfo> fields) {
    return {.database = std::move(database),
            .container = std::move(container),
            .sampled_docs = 20,
            .fields = std::move(fields)};
}

std::vector<std::string> option_fields(const std::vector<FieldCandidate>& options) {
    std::vector<std::string> fields;
    for (const FieldCandidate& option : options) fields.push_back(option.field);
    return fields;
}

TEST(RuleFieldOptions, OffersStringAndNumberFieldsByLowerCasedPath) {
    const std::vector<ContainerSchema> schemas = {
        schema("shop", "orders",
               {field("Status", {"string"}), field("_etag", {"string"}), field("_ts", {"number"}),
                field("meta._etag", {"string"}), field("flag", {"bool"}), field("body", {"object", "null"}),
                field("total", {"null", "number"}), field("STATUS", {"number"})}),
        schema("shop", "payments", {field("status", {"string"}), field("Ünit", {"string"})}),
    };
    const std::vector<FieldCandidate> options = rule_field_options(schemas);
    // Byte order of the lower-cased path; system properties at the top level never offered.
    ASSERT_EQ(option_fields(options), (std::vector<std::string>{"meta._etag", "status", "total", "ünit"}));
    EXPECT_EQ(options[1], (FieldCandidate{.field = "status",
                                          .name = "Status",
                                          .containers = {"shop/orders", "shop/orders", "shop/payments"},
                                          .note = "in 3 container(s)",
                                          .score = 3.0f}));
    EXPECT_EQ(options[3].name, "Ünit");
    EXPECT_EQ(options[2].note, "in 1 container(s)");
    EXPECT_TRUE(rule_field_options({}).empty());
}

TEST(FieldValues, EveryValueOfTheFieldOnceInByteOrder) {
    const std::vector<ContainerSchema> schemas = {
        schema("a", "x", {field("Status", {"string"}, {"ok", "failed"}), field("code", {"number"}, {"7"})}),
        schema("b", "y", {field("status", {"string"}, {"Retry", "ok", "10"})}),
    };
    EXPECT_EQ(field_values(schemas, "status"), (std::vector<std::string>{"10", "Retry", "failed", "ok"}));
    EXPECT_EQ(field_values(schemas, "code"), (std::vector<std::string>{"7"}));
    EXPECT_TRUE(field_values(schemas, "Status").empty()) << "the path itself is not lower-cased";
    EXPECT_TRUE(field_values(schemas, "").empty());
    EXPECT_TRUE(field_values(schemas, "missing").empty());
}

TEST(RuleLabel, DisplayOrLastSegmentOfTheField) {
    struct Case {
        ErrorRule rule;
        const char* label;
    };
    const Case cases[] = {
        {{.field = "payload.result.code", .display = "", .value = "E42"}, "code = E42"},
        {{.field = "status", .display = "", .value = "failed"}, "status = failed"},
        {{.field = "payload.result.code", .display = "payload.result.Code", .value = "E42"},
         "payload.result.Code = E42"},
        {{.field = "a.", .display = "", .value = "x"}, " = x"},
        // A pasted payload shows its start.
        {{.field = "body", .display = "", .value = std::string(5000, 'v')}, ""},
    };
    for (const Case& c : cases) {
        const std::string label = *c.label != '\0' ? c.label : "body = " + std::string(159, 'v') + "\u2026";
        EXPECT_EQ(rule_label(c.rule), label) << c.rule.field;
    }
}

// A parent standing in for Home: passes the options of its schemas and its rules, and keeps
// every reported list in the local store and in its state.
struct RulesHostProps {
    std::string endpoint{};
    ui::Signal<std::vector<ContainerSchema>> schemas{};
    ui::Signal<std::vector<ErrorRule>> rules{};
    ui::Signal<int> changes{};
    bool operator==(const RulesHostProps&) const = default;
};

ui::Node render_rules_host(ui::Scope& cx, const RulesHostProps& props) {
    const auto& on_change = cx.use_hook([props] {
        return ui::Callback<std::vector<ErrorRule>>([props](const std::vector<ErrorRule>& rules) {
            services::local_store::set_error_rules(props.endpoint, rules);
            props.rules.set(rules);
            props.changes.set(props.changes.peek() + 1);
        });
    });
    const std::vector<ContainerSchema>& schemas = props.schemas.read();
    return ErrorRules({.field_options = rule_field_options(schemas),
                       .schemas = schemas,
                       .rules = props.rules.read(),
                       .on_change = on_change});
}

constexpr ui::Component<RulesHostProps> RulesHost{"test::RulesHost", &render_rules_host};

constexpr const char* kEndpoint = "https://shop.documents.azure.com:443/";

std::vector<ContainerSchema> shop_schemas() {
    std::set<std::string> many;
    for (int i = 10; i < 25; ++i) many.insert(std::to_string(i));
    return {schema("shop", "orders",
                   {field("Status", {"string"}, {"ok", "failed"}), field("order.status", {"string"}, {"open"}),
                    field("code", {"number"}, many), field("note", {"string"}), field("_etag", {"string"})}),
            schema("shop", "payments", {field("status", {"string"}, {"declined"})})};
}

class ErrorRulesEditor : public test_support::TempHomeTest {
 protected:
    HeadlessWindow& open(std::vector<ErrorRule> rules = {}) {
        services::local_store::set_error_rules(kEndpoint, rules);
        m_rules.set(std::move(rules));
        return m_host.open(
            RulesHost({.endpoint = kEndpoint, .schemas = m_schemas, .rules = m_rules, .changes = m_changes}));
    }

    static const DomNode* option(const HeadlessWindow& window, const std::string& field) {
        return window.by_class("field-list")->by_attribute("title", field);
    }
    static std::vector<std::string> shown_fields(const HeadlessWindow& window) {
        std::vector<std::string> fields;
        for (const DomNode* node : window.all_by_class("field-option")) fields.push_back(*node->attribute("title"));
        return fields;
    }
    static std::string field_count(const HeadlessWindow& window) {
        return window.by_class("az-field")->by_class("meta")->text_content();
    }
    static const DomNode* filter_input(const HeadlessWindow& window) { return window.by_class("field-filter"); }
    static const DomNode* value_input(const HeadlessWindow& window) {
        return window.by_attribute("placeholder", "e.g. 3");
    }
    static std::vector<std::string> chip_labels(const HeadlessWindow& window) {
        std::vector<std::string> labels;
        for (const DomNode* chip : window.all_by_class("rule-chip"))
            labels.push_back(chip->children.front()->text_content());
        return labels;
    }

    HeadlessHost m_host;
    ui::Signal<std::vector<ContainerSchema>> m_schemas{shop_schemas()};
    ui::Signal<std::vector<ErrorRule>> m_rules{std::vector<ErrorRule>{}};
    ui::Signal<int> m_changes{0};
};

TEST_F(ErrorRulesEditor, WithoutRulesOrOptionsShowsOnlyTheForm) {
    m_schemas.set({});
    auto& window = open();
    EXPECT_EQ(window.by_tag("h3")->text_content(), "Error rules");
    EXPECT_EQ(window.by_class("chip"), nullptr);
    EXPECT_EQ(window.by_class("rule-list"), nullptr);
    EXPECT_EQ(window.by_class("panel")->by_class("meta")->text_content(),
              "Cards matching any of these are drawn in red.");
    EXPECT_EQ(window.by_class("field-empty")->text_content(), "no field matches “”");
    EXPECT_EQ(field_count(window), "0 fields");
    EXPECT_EQ(window.by_text("Means failure when it equals")->tag, "label");
    EXPECT_EQ(filter_input(window)->attribute("placeholder"), std::optional<std::string>("filter… e.g. status"));
    EXPECT_TRUE(window.by_text("Add rule")->disabled());
    EXPECT_EQ(window.by_class("rule-observed"), nullptr);
}

TEST_F(ErrorRulesEditor, FilterNarrowsTheOptions) {
    auto& window = open();
    EXPECT_EQ(shown_fields(window), (std::vector<std::string>{"code", "note", "order.status", "status"}));
    EXPECT_EQ(field_count(window), "4 fields");
    const DomNode* status = option(window, "status");
    EXPECT_EQ(status->by_class("field-option-name")->text_content(), "Status");
    EXPECT_EQ(status->by_class("field-option-note")->text_content(), "in 2 container(s)");

    struct Case {
        const char* filter;
        std::vector<std::string> shown;
        const char* count;
        const char* empty;  // the "no field matches" text, or null when options are shown
    };
    const Case cases[] = {
        {"  Status ", {"order.status", "status"}, "2 of 4 fields", nullptr},
        {"O", {"code", "note", "order.status"}, "3 of 4 fields", nullptr},
        {" Zzz", {}, "0 of 4 fields", "no field matches “zzz”"},
        {"   ", {"code", "note", "order.status", "status"}, "4 fields", nullptr},
    };
    for (const Case& c : cases) {
        window.input(filter_input(window), c.filter);
        EXPECT_EQ(filter_input(window)->value(), c.filter);
        EXPECT_EQ(shown_fields(window), c.shown) << c.filter;
        EXPECT_EQ(field_count(window), c.count) << c.filter;
        const DomNode* empty = window.by_class("field-empty");
        EXPECT_EQ(empty ? empty->text_content() : "", c.empty ? c.empty : "") << c.filter;
    }
}

TEST_F(ErrorRulesEditor, ChosenOptionStaysListedWhateverTheFilter) {
    auto& window = open();
    window.click(option(window, "code"));
    EXPECT_TRUE(option(window, "code")->has_class("on"));
    EXPECT_FALSE(option(window, "note")->has_class("on"));
    window.input(filter_input(window), "status");
    EXPECT_EQ(shown_fields(window), (std::vector<std::string>{"code", "order.status", "status"}));
    EXPECT_EQ(option(window, "code")->attribute("class"), std::optional<std::string>("field-option on"));
    EXPECT_EQ(field_count(window), "3 of 4 fields");
}

TEST_F(ErrorRulesEditor, SampledValuesOfTheChosenField) {
    auto& window = open();
    window.click(option(window, "status"));
    EXPECT_EQ(window.by_text("Means failure when Status equals")->tag, "label");
    const DomNode* observed = window.by_class("rule-observed");
    ASSERT_NE(observed, nullptr);
    EXPECT_EQ(observed->by_class("meta")->text_content(), "sampled values:");
    std::vector<std::string> chips;
    for (const DomNode* chip : observed->all_by_class("value-chip")) chips.push_back(chip->text_content());
    EXPECT_EQ(chips, (std::vector<std::string>{"declined", "failed", "ok"}));

    window.click(window.by_text("failed"));
    EXPECT_EQ(value_input(window)->value(), "failed");
    EXPECT_FALSE(window.by_text("Add rule")->disabled());

    // Another option clears the value; of fifteen values only the first twelve are offered.
    window.click(option(window, "code"));
    EXPECT_EQ(value_input(window)->value(), "");
    const auto code_chips = window.by_class("rule-observed")->all_by_class("value-chip");
    ASSERT_EQ(code_chips.size(), 12u);
    EXPECT_EQ(code_chips.front()->text_content(), "10");
    EXPECT_EQ(code_chips.back()->text_content(), "21");

    window.click(option(window, "note"));
    EXPECT_EQ(window.by_class("rule-observed"), nullptr);
}

// The longest value a scan records (1 KiB) is offered by its start and taken whole.
TEST_F(ErrorRulesEditor, LongSampledValuesAreShownCutAndTakenWhole) {
    const std::string longest(1024, 'w');
    m_schemas.set({schema("shop", "orders", {field("reason", {"string"}, {longest, "short"})})});
    auto& window = open();
    window.click(option(window, "reason"));
    const auto chips = window.by_class("rule-observed")->all_by_class("value-chip");
    ASSERT_EQ(chips.size(), 2u);
    EXPECT_EQ(chips[0]->text_content(), "short");
    EXPECT_EQ(chips[1]->text_content(), std::string(159, 'w') + "\u2026");
    window.click(chips[1]);
    EXPECT_EQ(value_input(window)->value(), longest);
}

TEST_F(ErrorRulesEditor, EnterAddsTheTrimmedValueAndReachesTheStore) {
    auto& window = open();
    window.click(option(window, "status"));
    window.input(value_input(window), "  \u00a0 ");
    EXPECT_TRUE(window.by_text("Add rule")->disabled());
    window.keydown(value_input(window), "Enter");
    EXPECT_EQ(m_changes.peek(), 0);
    EXPECT_EQ(value_input(window)->value(), "  \u00a0 ");

    window.input(value_input(window), " 500 ");
    window.keydown(value_input(window), "a");
    EXPECT_EQ(m_changes.peek(), 0);
    window.keydown(value_input(window), "Enter");
    const std::vector<ErrorRule> added = {{.field = "status", .display = "Status", .value = "500"}};
    EXPECT_EQ(m_changes.peek(), 1);
    EXPECT_EQ(services::local_store::error_rules_for(kEndpoint), added);
    EXPECT_EQ(m_rules.peek(), added);
    EXPECT_EQ(value_input(window)->value(), "");
    EXPECT_EQ(window.by_class("chip")->text_content(), "1 active");
    EXPECT_TRUE(window.by_class("chip")->has_class("warn"));
    EXPECT_EQ(chip_labels(window), (std::vector<std::string>{"Status = 500"}));
    // The field and the filter stay, for a further value of the same field.
    EXPECT_TRUE(option(window, "status")->has_class("on"));
}

TEST_F(ErrorRulesEditor, ButtonAddsAndRefusesDuplicates) {
    auto& window = open({{.field = "code", .display = "code", .value = "7"}});
    window.input(filter_input(window), "stat");
    window.click(option(window, "order.status"));
    window.input(value_input(window), "Open");
    window.click(window.by_text("Add rule"));
    window.input(value_input(window), "closed ");
    window.click(window.by_text("Add rule"));
    const std::vector<ErrorRule> expected = {{.field = "code", .display = "code", .value = "7"},
                                             {.field = "order.status", .display = "order.status", .value = "Open"},
                                             {.field = "order.status", .display = "order.status", .value = "closed"}};
    EXPECT_EQ(services::local_store::error_rules_for(kEndpoint), expected);
    EXPECT_EQ(filter_input(window)->value(), "stat");

    window.input(value_input(window), " Open");
    window.click(window.by_text("Add rule"));
    EXPECT_EQ(m_changes.peek(), 2) << "the same rule again is not reported";
    EXPECT_EQ(value_input(window)->value(), "");
    EXPECT_EQ(services::local_store::error_rules_for(kEndpoint), expected);
    EXPECT_EQ(window.by_class("chip")->text_content(), "3 active");
    EXPECT_EQ(chip_labels(window),
              (std::vector<std::string>{"code = 7", "order.status = Open", "order.status = closed"}));
}

TEST_F(ErrorRulesEditor, RemoveDropsEveryEqualRule) {
    const ErrorRule twice{.field = "status", .display = "Status", .value = "failed"};
    const ErrorRule other{.field = "status", .display = "", .value = "failed"};
    auto& window = open({twice, other, twice});
    EXPECT_EQ(chip_labels(window), (std::vector<std::string>{"Status = failed", "status = failed", "Status = failed"}));
    const DomNode* drop = window.all_by_class("rule-drop").at(2);
    EXPECT_EQ(drop->attribute("title"), std::optional<std::string>("Remove this rule"));
    EXPECT_EQ(drop->text_content(), "✕");
    window.click(drop);
    EXPECT_EQ(services::local_store::error_rules_for(kEndpoint), (std::vector<ErrorRule>{other}));
    EXPECT_EQ(window.by_class("chip")->text_content(), "1 active");

    window.click(window.by_class("rule-drop"));
    EXPECT_TRUE(services::local_store::error_rules_for(kEndpoint).empty());
    EXPECT_FALSE(services::local_store::load_store().error_rules.contains(kEndpoint));
    EXPECT_EQ(window.by_class("rule-list"), nullptr);
    EXPECT_EQ(window.by_class("chip"), nullptr);
}

TEST_F(ErrorRulesEditor, ChosenFieldWithoutAnOptionAddsARuleWithoutDisplay) {
    m_schemas.set({schema("shop", "orders", {field("payload.result.Code", {"string"}, {"E42"})})});
    auto& window = open();
    window.click(option(window, "payload.result.code"));
    EXPECT_NE(window.by_text("Means failure when payload.result.Code equals"), nullptr);

    m_schemas.set({schema("shop", "orders", {field("other", {"string"})})});
    m_host.run_until_idle();
    EXPECT_EQ(shown_fields(window), (std::vector<std::string>{"other"}));
    EXPECT_NE(window.by_text("Means failure when it equals"), nullptr);
    EXPECT_EQ(window.by_class("rule-observed"), nullptr);
    window.input(value_input(window), "E42");
    window.keydown(value_input(window), "Enter");
    EXPECT_EQ(services::local_store::error_rules_for(kEndpoint),
              (std::vector<ErrorRule>{{.field = "payload.result.code", .display = "", .value = "E42"}}));
    EXPECT_EQ(chip_labels(window), (std::vector<std::string>{"code = E42"}));
}

}  // namespace
}  // namespace larkspur::screens::home

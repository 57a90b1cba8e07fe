// The error rules editor: the field options and sampled values built from the schemas, the
// add action, and the editor's markup.
#include "screens/home/error_rules.hpp"

#include "platform/text/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>

namespace larkspur::screens::home {

using services::discover::FieldCandidate;
using services::local_store::ContainerSchema;
using services::local_store::ErrorRule;
using services::local_store::FieldInfo;

namespace {

constexpr std::size_t kMaxValueChips = 12;

bool has_rule_type(const FieldInfo& field) {
    return std::ranges::any_of(field.types,
                               [](const std::string& type) { return type == "string" || type == "number"; });
}

struct RuleView {
    std::vector<ErrorRule> rules;
    std::vector<FieldCandidate> shown_options;
    std::size_t option_count = 0;
    std::string filter_key;
    std::string filter_text;
    std::string selected_field;
    std::string selected_name;
    std::string value_text;
    std::vector<std::string> sampled;
    bool can_add = false;
};

ui::Node rules_head(const std::vector<ErrorRule>& rules) {
    return ui::div().cls("panel-head")(
        ui::h3()("Error rules"),
        rules.empty() ? ui::nothing() : ui::Node(ui::span().cls("chip warn")(fmt::format("{} active", rules.size()))));
}

ui::Node rule_list(const std::vector<ErrorRule>& rules, const ui::Callback<std::vector<ErrorRule>>& on_change) {
    if (rules.empty()) return ui::nothing();
    std::vector<ui::Node> chips;
    chips.reserve(rules.size());
    for (const ErrorRule& rule : rules) {
        auto remove = [rules, rule, on_change] {
            std::vector<ErrorRule> kept;
            std::ranges::copy_if(rules, std::back_inserter(kept),
                                 [&](const ErrorRule& other) { return other != rule; });
            on_change(std::move(kept));
        };
        chips.push_back(ui::span().cls("rule-chip")(
            rule_label(rule), ui::button().cls("rule-drop").title("Remove this rule").on_click(remove)("✕")));
    }
    return ui::div().cls("rule-list")(std::move(chips));
}

ui::Node field_column(const RuleView& view, ui::Signal<std::string> selected_field, ui::Signal<std::string> value_text,
                      ui::Signal<std::string> filter_text) {
    std::vector<ui::Node> options;
    options.reserve(view.shown_options.size());
    for (const FieldCandidate& option : view.shown_options) {
        auto choose = [selected_field, value_text, field = option.field] {
            selected_field.set(field);
            value_text.set("");
        };
        options.push_back(ui::button()
                              .cls(option.field == view.selected_field ? "field-option on" : "field-option")
                              .title(option.field)
                              .on_click(choose)(ui::span().cls("field-option-name")(option.name),
                                                ui::span().cls("field-option-note")(option.note)));
    }
    ui::Node list = options.empty()
                        ? ui::Node(ui::div().cls("field-empty")(fmt::format("no field matches “{}”", view.filter_key)))
                        : ui::Node(std::move(options));
    const std::string count = view.filter_key.empty()
                                  ? fmt::format("{} fields", view.option_count)
                                  : fmt::format("{} of {} fields", view.shown_options.size(), view.option_count);
    return ui::div().cls("az-field")(
        ui::label()("Field"),
        ui::input()
            .cls("field-filter")
            .attr("type", "text")
            .attr("placeholder", "filter… e.g. status")
            .value(view.filter_text)
            .on_input([filter_text](const ui::Event& event) { filter_text.set(event.value); }),
        ui::div().cls("field-list")(std::move(list)), ui::span().cls("meta")(count));
}

ui::Node value_column(const RuleView& view, ui::Signal<std::string> selected_field, ui::Signal<std::string> value_text,
                      const ui::Callback<std::vector<ErrorRule>>& on_change) {
    const std::string label = view.selected_name.empty()
                                  ? std::string("Means failure when it equals")
                                  : fmt::format("Means failure when {} equals", view.selected_name);
    auto key_down = [rules = view.rules, can_add = view.can_add, display = view.selected_name, selected_field,
                     value_text, on_change](const ui::Event& event) {
        if (event.key == "Enter" && can_add) add_error_rule(rules, selected_field, value_text, display, on_change);
    };
    return ui::div().cls("az-field")(
        ui::label()(label), ui::input()
                                .attr("type", "text")
                                .attr("placeholder", "e.g. 3")
                                .value(view.value_text)
                                .on_input([value_text](const ui::Event& event) { value_text.set(event.value); })
                                .on_keydown(key_down));
}

ui::Node observed_values(const RuleView& view, ui::Signal<std::string> value_text) {
    if (view.selected_field.empty() || view.sampled.empty()) return ui::nothing();
    std::vector<ui::Node> chips;
    const std::size_t shown = std::min(view.sampled.size(), kMaxValueChips);
    chips.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i) {
        const std::string& value = view.sampled[i];
        chips.push_back(ui::button().cls("value-chip").on_click([value_text, value] {
            value_text.set(value);
        })(platform::text::shown_text(value)));
    }
    return ui::div().cls("rule-observed")(ui::span().cls("meta")("sampled values:"), std::move(chips));
}

}  // namespace

std::vector<FieldCandidate> rule_field_options(const std::vector<ContainerSchema>& schemas) {
    struct Filed {
        std::string name;
        std::vector<std::string> containers;
    };
    std::map<std::string, Filed> filed;
    for (const ContainerSchema& schema : schemas) {
        const std::string path = fmt::format("{}/{}", schema.database, schema.container);
        for (const FieldInfo& field : schema.fields) {
            if (services::discover::is_system_property(field.name) || !has_rule_type(field)) continue;
            auto [entry, created] = filed.try_emplace(platform::text::to_lower(field.name), Filed{field.name, {}});
            entry->second.containers.push_back(path);
        }
    }
    std::vector<FieldCandidate> options;
    options.reserve(filed.size());
    for (auto& [field, entry] : filed) {
        const std::size_t count = entry.containers.size();
        options.push_back({.field = field,
                           .name = std::move(entry.name),
                           .containers = std::move(entry.containers),
                           .note = fmt::format("in {} container(s)", count),
                           .score = static_cast<float>(count)});
    }
    return options;
}

std::vector<std::string> field_values(const std::vector<ContainerSchema>& schemas, std::string_view path) {
    if (path.empty()) return {};
    std::set<std::string> values;
    for (const ContainerSchema& schema : schemas) {
        for (const FieldInfo& field : schema.fields) {
            if (platform::text::to_lower(field.name) == path) values.insert(field.values.begin(), field.values.end());
        }
    }
    return {values.begin(), values.end()};
}

std::string rule_label(const ErrorRule& rule) {
    const std::string value = platform::text::shown_text(rule.value);
    if (!rule.display.empty()) return fmt::format("{} = {}", rule.display, value);
    const std::size_t dot = rule.field.rfind('.');
    const std::string_view segment =
        dot == std::string::npos ? std::string_view(rule.field) : std::string_view(rule.field).substr(dot + 1);
    return fmt::format("{} = {}", segment, value);
}

void add_error_rule(const std::vector<ErrorRule>& rules, ui::Signal<std::string> selected_field,
                    ui::Signal<std::string> value_text, const std::string& display,
                    const ui::Callback<std::vector<ErrorRule>>& on_change) {
    const std::string field = selected_field.peek();
    std::string value = platform::text::trim(value_text.peek());
    if (value.empty() || field.empty()) return;
    ErrorRule rule{.field = field, .display = display, .value = std::move(value)};
    if (std::ranges::find(rules, rule) != rules.end()) {
        value_text.set("");
        return;
    }
    std::vector<ErrorRule> changed = rules;
    changed.push_back(std::move(rule));
    on_change(std::move(changed));
    value_text.set("");
}

ui::Node render_error_rules(ui::Scope& cx, const ErrorRulesProps& props) {
    auto selected_field = cx.use_signal<std::string>("");
    auto value_text = cx.use_signal<std::string>("");
    auto filter_text = cx.use_signal<std::string>("");

    RuleView view;
    view.rules = props.rules;
    view.filter_text = filter_text.read();
    view.filter_key = platform::text::to_lower(platform::text::trim(view.filter_text));
    view.selected_field = selected_field.read();
    view.value_text = value_text.read();
    view.option_count = props.field_options.size();
    for (const FieldCandidate& option : props.field_options) {
        if (view.filter_key.empty() || option.field.find(view.filter_key) != std::string::npos ||
            option.field == view.selected_field) {
            view.shown_options.push_back(option);
        }
    }
    const auto chosen = std::ranges::find(props.field_options, view.selected_field, &FieldCandidate::field);
    if (!view.selected_field.empty() && chosen != props.field_options.end()) view.selected_name = chosen->name;
    view.sampled = field_values(props.schemas, view.selected_field);
    view.can_add = !view.selected_field.empty() && !platform::text::is_blank(view.value_text);

    auto add_clicked = [rules = props.rules, display = view.selected_name, selected_field, value_text,
                        on_change = props.on_change] {
        add_error_rule(rules, selected_field, value_text, display, on_change);
    };
    return ui::div().cls("panel")(
        rules_head(props.rules), ui::p().cls("meta")("Cards matching any of these are drawn in red."),
        rule_list(props.rules, props.on_change),
        ui::div().cls("rule-form")(field_column(view, selected_field, value_text, filter_text),
                                   value_column(view, selected_field, value_text, props.on_change),
                                   ui::button().cls("btn").disabled(!view.can_add).on_click(add_clicked)("Add rule")),
        observed_values(view, value_text));
}

}  // namespace larkspur::screens::home

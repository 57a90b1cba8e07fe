// The error rules editor of the Setup tab: the account's rules as removable chips, the scanned
// fields to choose from (with a filter), the values sampled for the chosen field, and the form
// that adds a rule. The editor owns no rules: every change goes to `on_change` as a whole list.
#pragma once

#include "platform/ui/ui.hpp"
#include "services/discover/discovery.hpp"
#include "services/local_store/records.hpp"
#include "services/local_store/scan_records.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace larkspur::screens::home {

namespace ui = platform::ui;

struct ErrorRulesProps {
    std::vector<services::discover::FieldCandidate> field_options{};          // rule_field_options of the schemas
    std::vector<services::local_store::ContainerSchema> schemas{};            // for the sampled values
    std::vector<services::local_store::ErrorRule> rules{};                    // in their stored order
    ui::Callback<std::vector<services::local_store::ErrorRule>> on_change{};  // the complete new list
    bool operator==(const ErrorRulesProps&) const = default;
};

// One option per lower-cased path of a string or number field (system properties never), in
// byte order of that path.
[[nodiscard]] std::vector<services::discover::FieldCandidate> rule_field_options(
    const std::vector<services::local_store::ContainerSchema>& schemas);

// Every recorded value of the fields whose lower-cased name is `path`, each once, in byte
// order; nothing for an empty path.
[[nodiscard]] std::vector<std::string> field_values(const std::vector<services::local_store::ContainerSchema>& schemas,
                                                    std::string_view path);

// "{display} = {value}", or with the last segment of the field when there is no display.
[[nodiscard]] std::string rule_label(const services::local_store::ErrorRule& rule);

// Adds the rule of the chosen field and the trimmed value: does nothing while either is empty,
// only empties the value when the same rule already exists, else reports the longer list and
// empties the value.
void add_error_rule(const std::vector<services::local_store::ErrorRule>& rules, ui::Signal<std::string> selected_field,
                    ui::Signal<std::string> value_text, const std::string& display,
                    const ui::Callback<std::vector<services::local_store::ErrorRule>>& on_change);

ui::Node render_error_rules(ui::Scope& cx, const ErrorRulesProps& props);

inline constexpr ui::Component<ErrorRulesProps> ErrorRules{"larkspur::screens::home::ErrorRules", &render_error_rules};

}  // namespace larkspur::screens::home

// Stand-ins for the Home screen's child panels until they land: their props, their type names
// and a bare panel each, and the two field helpers of the error-rule editor.
#pragma once

#include "platform/text/text.hpp"
#include "platform/ui/ui.hpp"
#include "services/discover/discovery.hpp"
#include "services/local_store/records.hpp"
#include "services/local_store/scan_records.hpp"
#include "services/trace/records.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace larkspur::screens::home {

namespace ui = larkspur::platform::ui;

struct TraceSetupProps {
    std::vector<std::string> containers{};
    std::vector<services::discover::KeyCandidate> keys{};
    std::vector<services::discover::FieldCandidate> order_by{};
    std::vector<services::discover::FieldCandidate> rows{};
    std::optional<services::discover::KeyCandidate> key{};
    std::string order_field{};
    std::string label_field{};
    std::string rows_field{};
    ui::Callback<std::string> on_key{};
    ui::Callback<std::string> on_order{};
    ui::Callback<std::string> on_label{};
    ui::Callback<std::string> on_rows{};
    bool operator==(const TraceSetupProps&) const = default;
};

struct FollowValueProps {
    std::string key_name{};
    std::vector<services::local_store::Entry> recent{};
    std::vector<std::string> suggestions{};
    ui::Callback<std::string> on_follow{};
    ui::Callback<std::string> on_input{};
    ui::Callback<> on_clear{};
    bool tracing = false;
    bool searching = false;
    bool operator==(const FollowValueProps&) const = default;
};

struct DocPanelProps {
    services::trace::TraceEvent event{};
    std::string source{};
    ui::Callback<> on_close{};
    bool operator==(const DocPanelProps&) const = default;
};

struct ContainerListProps {
    std::vector<services::local_store::ContainerSchema> schemas{};
    std::optional<services::discover::KeyCandidate> key{};
    bool operator==(const ContainerListProps&) const = default;
};

struct ErrorRulesProps {
    std::vector<services::discover::FieldCandidate> field_options{};
    std::vector<services::local_store::ContainerSchema> schemas{};
    std::vector<services::local_store::ErrorRule> rules{};
    ui::Callback<std::vector<services::local_store::ErrorRule>> on_change{};
    bool operator==(const ErrorRulesProps&) const = default;
};

inline ui::Node render_trace_setup(ui::Scope&, const TraceSetupProps&) {
    return ui::div().cls("panel key-panel")("What are we tracing?");
}
inline ui::Node render_follow_value(ui::Scope&, const FollowValueProps& props) {
    return ui::div().cls("panel follow-panel")("Follow one value of " + props.key_name);
}
inline ui::Node render_doc_panel(ui::Scope&, const DocPanelProps& props) {
    return ui::aside().cls("doc-panel")(ui::h3()(props.event.label));
}
inline ui::Node render_container_list(ui::Scope&, const ContainerListProps&) {
    return ui::div().cls("panel")("Containers");
}
inline ui::Node render_error_rules(ui::Scope&, const ErrorRulesProps&) {
    return ui::div().cls("panel")("Error rules");
}

inline constexpr ui::Component<TraceSetupProps> TraceSetup{"larkspur::screens::home::TraceSetup",
                                                           &render_trace_setup};
inline constexpr ui::Component<FollowValueProps> FollowValue{"larkspur::screens::home::FollowValue",
                                                             &render_follow_value};
inline constexpr ui::Component<DocPanelProps> DocPanel{"larkspur::screens::home::DocPanel", &render_doc_panel};
inline constexpr ui::Component<ContainerListProps> ContainerList{"larkspur::screens::home::ContainerList",
                                                                 &render_container_list};
inline constexpr ui::Component<ErrorRulesProps> ErrorRules{"larkspur::screens::home::ErrorRules",
                                                           &render_error_rules};

inline std::vector<services::discover::FieldCandidate> rule_field_options(
    const std::vector<services::local_store::ContainerSchema>&) {
    return {};
}

// Every recorded value of the (lower-cased) field in any container, each once, byte order.
inline std::vector<std::string> field_values(const std::vector<services::local_store::ContainerSchema>& schemas,
                                             const std::string& path) {
    std::set<std::string> values;
    if (path.empty()) return {};
    for (const auto& schema : schemas) {
        for (const auto& field : schema.fields) {
            if (platform::text::to_lower(field.name) == path) values.insert(field.values.begin(), field.values.end());
        }
    }
    return {values.begin(), values.end()};
}

}  // namespace larkspur::screens::home

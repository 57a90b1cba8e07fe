// TraceSetup: the "What are we tracing?" panel of the Setup tab: the correlation key, order-by,
// rows and step-label selects over the link analysis, and the evidence for the chosen key.
#pragma once

#include "platform/ui/ui.hpp"
#include "services/discover/discovery.hpp"

#include <optional>
#include <string>
#include <vector>

namespace larkspur::screens::home {

namespace ui = larkspur::platform::ui;

// Every choice lives in Home; each select hands the value of its chosen option back unchanged
// (the empty text for the first option, which clears that choice).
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

[[nodiscard]] ui::Node render_trace_setup(ui::Scope& cx, const TraceSetupProps& props);

inline constexpr ui::Component<TraceSetupProps> TraceSetup{"larkspur::screens::home::TraceSetup", &render_trace_setup};

}  // namespace larkspur::screens::home

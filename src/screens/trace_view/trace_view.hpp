// The trace panel: heading and counts, the rows select, then the no-document hint, the list of
// matched values, or the lanes on a shared time axis; and the containers off the key's path.
#pragma once

#include "platform/ui/ui.hpp"
#include "screens/trace_view/shared.hpp"
#include "services/local_store/records.hpp"
#include "services/trace/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace larkspur::screens::trace_view {

namespace ui = platform::ui;

// One choice of the rows select: the field path it stands for, and the name shown.
struct RowsOption {
    std::string value{};
    std::string text{};
    bool operator==(const RowsOption&) const = default;
};

struct TraceViewProps {
    SharedTrace result{};
    std::vector<services::local_store::ErrorRule> rules{};
    std::string rows_field{};  // empty: one lane per container
    std::vector<RowsOption> rows_options{};
    std::optional<std::string> selected{};  // id of the selected event
    ui::Callback<std::string> on_rows{};    // with the rows field chosen ("" for containers)
    ui::Callback<std::string> on_select{};  // with the id of a clicked block
    ui::Callback<std::string> on_pick{};    // with a matched value picked from the list
    bool operator==(const TraceViewProps&) const = default;
};

// The counts of the heading chips, over every lane of the result.
struct TraceCounts {
    std::uint64_t reached = 0;
    std::uint64_t awaiting = 0;
    std::uint64_t errored = 0;  // documents matching an error rule
    std::uint64_t documents = 0;
    bool operator==(const TraceCounts&) const = default;
};

[[nodiscard]] TraceCounts trace_counts(const services::trace::TraceResult& result,
                                       const std::vector<services::local_store::ErrorRule>& rules);

// The value found when a fragment search matched exactly one text, else the value followed.
[[nodiscard]] const std::string& heading_value(const services::trace::TraceResult& result);

// Hands the window the trace's page scripts (keeping a selected block in view, building and
// laying out only the blocks near the view); each installs itself once per page. The trace view
// hands them when it is mounted; a screen that will show a trace hands them before, so that they
// are in the page when its first trace arrives.
void hand_page_scripts(ui::Window& window);

ui::Node render_trace_view(ui::Scope& cx, const TraceViewProps& props);

inline constexpr ui::Component<TraceViewProps> TraceView{"larkspur::screens::trace_view::TraceView",
                                                         &render_trace_view};

}  // namespace larkspur::screens::trace_view

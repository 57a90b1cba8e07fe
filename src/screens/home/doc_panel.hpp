// DocPanel: the side panel of the Trace tab showing the selected document as indented JSON,
// with its line and byte counts and a button that copies it to the clipboard.
#pragma once

#include "platform/ui/ui.hpp"
#include "services/trace/records.hpp"

#include <string>

namespace larkspur::screens::home {

namespace ui = larkspur::platform::ui;

struct DocPanelProps {
    services::trace::TraceEvent event{};
    std::string source{};  // the container path the event came from
    ui::Callback<> on_close{};
    bool operator==(const DocPanelProps&) const = default;
};

[[nodiscard]] ui::Node render_doc_panel(ui::Scope& cx, const DocPanelProps& props);

inline constexpr ui::Component<DocPanelProps> DocPanel{"larkspur::screens::home::DocPanel", &render_doc_panel};

}  // namespace larkspur::screens::home

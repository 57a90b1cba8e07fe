// The "Containers" panel of the Setup tab: one collapsible row per scanned container. The list
// remembers which rows are open; the rows keep no state.
#pragma once

#include "platform/ui/ui.hpp"
#include "services/discover/discovery.hpp"
#include "services/local_store/scan_records.hpp"

#include <optional>
#include <vector>

namespace larkspur::screens::home {

namespace ui = platform::ui;

struct ContainerListProps {
    std::vector<services::local_store::ContainerSchema> schemas{};  // in scan order
    std::optional<services::discover::KeyCandidate> key{};          // the chosen candidate
    bool operator==(const ContainerListProps&) const = default;
};

ui::Node render_container_list(ui::Scope& cx, const ContainerListProps& props);

inline constexpr ui::Component<ContainerListProps> ContainerList{"larkspur::screens::home::ContainerList",
                                                                 &render_container_list};

}  // namespace larkspur::screens::home

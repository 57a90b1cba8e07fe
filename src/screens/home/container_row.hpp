// One row of the container list: the container's name, where the chosen key sits in it, its
// counts and, while open, its inferred schema as a table.
#pragma once

#include "platform/ui/ui.hpp"
#include "services/discover/discovery.hpp"
#include "services/local_store/scan_records.hpp"

#include <optional>
#include <string>

namespace larkspur::screens::home {

namespace ui = platform::ui;

struct ContainerRowProps {
    services::local_store::ContainerSchema schema{};
    std::optional<services::discover::KeyCandidate> key{};
    ui::Callback<std::string> on_toggle{};  // with the row's path
    bool open{};
    bool operator==(const ContainerRowProps&) const = default;
};

// Database name, "/", container name: how rows and the link analysis name a container.
[[nodiscard]] std::string schema_path(const services::local_store::ContainerSchema& schema);

ui::Node render_container_row(ui::Scope& cx, const ContainerRowProps& props);

inline constexpr ui::Component<ContainerRowProps> ContainerRow{"larkspur::screens::home::ContainerRow",
                                                               &render_container_row};

}  // namespace larkspur::screens::home

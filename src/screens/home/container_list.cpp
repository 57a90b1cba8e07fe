// Markup and state of the container list: the head with the expand/collapse button, the rows.
#include "screens/home/container_list.hpp"

#include "screens/home/container_row.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <string>

namespace larkspur::screens::home {

using services::local_store::ContainerSchema;

ui::Node render_container_list(ui::Scope& cx, const ContainerListProps& props) {
    auto open = cx.use_signal(std::set<std::string>{});
    // One callback for the list's lifetime, so that rows are not rendered again just because
    // the list was.
    const auto& toggle_open_row = cx.use_hook([open] {
        return ui::Callback<std::string>([open](const std::string& path) {
            open.write([&](std::set<std::string>& paths) {
                if (!paths.erase(path)) paths.insert(path);
            });
        });
    });

    if (props.schemas.empty()) return ui::div().cls("panel")("No databases/containers found in this account.");

    const std::set<std::string>& open_paths = open.read();
    std::set<std::string> all_paths;
    for (const ContainerSchema& schema : props.schemas) all_paths.insert(schema_path(schema));
    const bool all_open =
        std::ranges::all_of(all_paths, [&](const std::string& path) { return open_paths.contains(path); });

    std::vector<ui::Node> rows;
    rows.reserve(props.schemas.size());
    for (const ContainerSchema& schema : props.schemas) {
        const bool row_open = open_paths.contains(schema_path(schema));
        rows.push_back(
            ContainerRow({.schema = schema, .key = props.key, .on_toggle = toggle_open_row, .open = row_open}));
    }

    auto toggle_all_clicked = [open, all_open, all_paths] { open.set(all_open ? std::set<std::string>{} : all_paths); };
    return ui::div().cls("panel")(
        ui::div().cls("panel-head")(
            ui::h3()("Containers"), ui::span().cls("chip muted")(fmt::format("{} sampled", props.schemas.size())),
            ui::div().cls("spacer"),
            ui::button().cls("btn").on_click(toggle_all_clicked)(all_open ? "Collapse all" : "Expand all")),
        ui::div().cls("container-list")(std::move(rows)));
}

}  // namespace larkspur::screens::home

// Markup of one container row: the clickable head, then the schema table while open.
#include "screens/home/container_row.hpp"

#include <fmt/format.h>

#include <vector>

namespace larkspur::screens::home {
namespace {

using services::discover::KeyCandidate;
using services::discover::KeyEntry;
using services::local_store::ContainerSchema;
using services::local_store::FieldInfo;

std::optional<std::string> key_field_in(const std::optional<KeyCandidate>& key, const std::string& path) {
    if (!key) return std::nullopt;
    for (const KeyEntry& entry : key->entries) {
        if (entry.container == path) return entry.field;
    }
    return std::nullopt;
}

ui::Node key_chip(const std::optional<KeyCandidate>& key, const std::optional<std::string>& key_field) {
    if (!key) return ui::nothing();
    if (!key_field) return ui::span().cls("chip muted")("no key");
    return ui::span().cls("chip ok")(fmt::format("key: {}", *key_field));
}

std::string joined_types(const std::vector<std::string>& types) { return fmt::format("{}", fmt::join(types, ", ")); }

ui::Node schema_table(const ContainerSchema& schema, const std::optional<std::string>& key_field) {
    std::vector<ui::Node> rows;
    rows.reserve(schema.fields.size());
    for (const FieldInfo& field : schema.fields) {
        const bool is_key = key_field && field.name == *key_field;
        rows.push_back(
            ui::tr().cls(is_key ? "key-row" : "")(ui::td()(field.name), ui::td()(joined_types(field.types)),
                                                  ui::td()(fmt::format("{}/{}", field.seen_in, schema.sampled_docs)),
                                                  ui::td()(fmt::format("{}", field.distinct))));
    }
    return ui::table().cls("schema-table")(
        ui::el("thead")(ui::tr()(ui::th()("field"), ui::th()("type(s)"), ui::th()("seen in"), ui::th()("distinct"))),
        ui::el("tbody")(std::move(rows)));
}

}  // namespace

std::string schema_path(const ContainerSchema& schema) {
    return fmt::format("{}/{}", schema.database, schema.container);
}

ui::Node render_container_row(ui::Scope&, const ContainerRowProps& props) {
    const ContainerSchema& schema = props.schema;
    const std::string path = schema_path(schema);
    const std::optional<std::string> key_field = key_field_in(props.key, path);
    return ui::div().cls(props.open ? "container-row open" : "container-row")(
        ui::div()
            .cls("container-head")
            .on_click([on_toggle = props.on_toggle, path] { on_toggle(path); })(
                ui::span().cls("caret")(props.open ? "▾" : "▸"),
                ui::span().cls("container-name")(fmt::format("{} / {}", schema.database, schema.container)),
                key_chip(props.key, key_field), ui::div().cls("spacer"),
                ui::span().cls("container-meta")(
                    fmt::format("{} fields \u00b7 {} sampled", schema.fields.size(), schema.sampled_docs))),
        props.open ? schema_table(schema, key_field) : ui::nothing());
}

}  // namespace larkspur::screens::home

// JSON forms of edits and events.
#include "platform/ui/edit.hpp"

#include <nlohmann/json.hpp>

#include "platform/ui/overloaded.hpp"

namespace larkspur::platform::ui {

namespace {

using nlohmann::json;

json to_json(const Edit& edit) {
  return std::visit(
      Overloaded{
          [](const CreateElement& e) -> json {
            return {{"op", "create_element"}, {"id", e.id}, {"tag", e.tag}};
          },
          [](const CreateText& e) -> json {
            return {{"op", "create_text"}, {"id", e.id}, {"text", e.text}};
          },
          [](const SetAttribute& e) -> json {
            return {{"op", "set_attribute"}, {"id", e.id}, {"name", e.name}, {"value", e.value}};
          },
          [](const RemoveAttribute& e) -> json {
            return {{"op", "remove_attribute"}, {"id", e.id}, {"name", e.name}};
          },
          [](const SetText& e) -> json {
            return {{"op", "set_text"}, {"id", e.id}, {"text", e.text}};
          },
          [](const SetProperty& e) -> json {
            json value = std::visit([](const auto& v) { return json(v); }, e.value);
            return {{"op", "set_property"}, {"id", e.id}, {"name", e.name}, {"value", value}};
          },
          [](const Insert& e) -> json {
            return {{"op", "insert"}, {"parent", e.parent}, {"id", e.id}, {"before", e.before}};
          },
          [](const Remove& e) -> json { return {{"op", "remove"}, {"id", e.id}}; },
          [](const Listen& e) -> json {
            return {{"op", "listen"}, {"id", e.id}, {"event", e.event}};
          },
          [](const EvaluateScript& e) -> json {
            return {{"op", "evaluate_script"}, {"script", e.script}};
          },
      },
      edit);
}

}  // namespace

std::string edits_to_json(const EditBatch& edits) {
  json list = json::array();
  for (const Edit& edit : edits) list.push_back(to_json(edit));
  // Texts from documents may hold invalid UTF-8; replace it rather than fail the batch.
  return list.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::expected<Event, std::string> read_event(std::string_view text) {
  const json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    return std::unexpected("event: not a JSON object");
  }
  const auto id = parsed.find("id");
  const auto name = parsed.find("event");
  if (id == parsed.end() || !id->is_number_unsigned()) {
    return std::unexpected("event: \"id\" must be a node id");
  }
  if (name == parsed.end() || !name->is_string()) {
    return std::unexpected("event: \"event\" must be a text");
  }
  Event event;
  event.node = id->get<NodeId>();
  event.name = name->get<std::string>();
  for (auto [key, field] : {std::pair{"value", &event.value}, std::pair{"key", &event.key}}) {
    const auto found = parsed.find(key);
    if (found == parsed.end() || found->is_null()) continue;
    if (!found->is_string()) return std::unexpected(std::string("event: \"") + key + "\" must be a text");
    *field = found->get<std::string>();
  }
  return event;
}

}  // namespace larkspur::platform::ui

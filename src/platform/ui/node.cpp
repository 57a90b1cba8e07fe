// The element builder's attribute and property setters.
#include "platform/ui/node.hpp"

#include <algorithm>

namespace larkspur::platform::ui {

namespace {

bool is_flag_property(std::string_view name) {
  return name == "checked" || name == "selected" || name == "disabled";
}

}  // namespace

Element& Element::attr(std::string name, std::string value) & {
  if (name == "value") return property(std::move(name), std::move(value));
  if (is_flag_property(name)) return property(std::move(name), true);
  auto same = std::find_if(attributes.begin(), attributes.end(),
                           [&](const Attribute& held) { return held.name == name; });
  if (same != attributes.end()) {
    same->value = std::move(value);
  } else {
    attributes.push_back({std::move(name), std::move(value)});
  }
  return *this;
}

Element& Element::property(std::string name, PropertyValue value) & {
  auto same = std::find_if(properties.begin(), properties.end(),
                           [&](const Property& held) { return held.name == name; });
  if (same != properties.end()) {
    same->value = std::move(value);
  } else {
    properties.push_back({std::move(name), std::move(value)});
  }
  return *this;
}

}  // namespace larkspur::platform::ui

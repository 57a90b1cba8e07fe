// The element builder's attribute and property setters.
#include "platform/ui/node.hpp"

#include <algorithm>

namespace larkspur::platform::ui {

namespace {

bool is_flag_property(std::string_view name) { return name == "checked" || name == "selected" || name == "disabled"; }

// Replaces the entry of that name, or adds one: an element has each name once.
template <class Entry, class Name, class Value>
void set_named(std::vector<Entry>& list, Name&& name, Value value) {
    auto same = std::find_if(list.begin(), list.end(), [&](const Entry& held) { return held.name == name; });
    if (same != list.end()) {
        same->value = std::move(value);
    } else {
        list.push_back({std::string(std::forward<Name>(name)), std::move(value)});
    }
}

}  // namespace

Element& Element::attr(std::string name, std::string value) & {
    if (name == "value") return property(std::move(name), std::move(value));
    if (is_flag_property(name)) return property(std::move(name), true);
    set_named(attributes, std::move(name), std::move(value));
    return *this;
}

Element& Element::plain_attribute(std::string_view name, std::string value) & {
    set_named(attributes, name, std::move(value));
    return *this;
}

Element& Element::property(std::string name, PropertyValue value) & {
    set_named(properties, std::move(name), std::move(value));
    return *this;
}

}  // namespace larkspur::platform::ui

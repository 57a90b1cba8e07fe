// The element builder's attribute and property setters.
#include "platform/ui/node.hpp"

#include <algorithm>

namespace larkspur::platform::ui {

namespace {

bool is_flag_property(std::string_view name) { return name == "checked" || name == "selected" || name == "disabled"; }

// Replaces the entry of that name, or adds one: an element has each name once.
template <class List, class Value>
void set_named(List& list, std::string_view name, Value&& value) {
    auto same = std::find_if(list.begin(), list.end(), [&](const auto& held) { return held.name == name; });
    if (same != list.end()) {
        same->value = std::move(value);
    } else {
        if (list.size() == 1) list.reserve(3);  // an element with more than one has a few: class, style, title
        list.emplace_back(name, std::move(value));
    }
}

}  // namespace

Element& Element::attr(Name name, std::string value) & {
    if (name.view() == "value") return property(name, std::move(value));
    if (is_flag_property(name)) return property(name, true);
    set_named(attributes, name, std::move(value));
    return *this;
}

Element& Element::plain_attribute(Name name, std::string&& value) & {
    set_named(attributes, name, std::move(value));
    return *this;
}

Element& Element::property(Name name, PropertyValue value) & {
    set_named(properties, name, std::move(value));
    return *this;
}

void Element::lift_text_child() {
    if (!has_text_child) return;
    has_text_child = false;
    children.emplace_back(Text{std::move(text_child)});
    text_child.clear();
}

std::vector<Node> Element::take_children() {
    lift_text_child();
    return std::move(children);
}

}  // namespace larkspur::platform::ui

// The element builder's attribute and property setters.
#include "platform/ui/node.hpp"

#include <algorithm>
#include <array>

namespace larkspur::platform::ui {

namespace {

bool is_flag_property(std::string_view name) { return name == "checked" || name == "selected" || name == "disabled"; }

// Replaces the entry of that name, or adds one: an element has each name once.
template <class List, class Value>
void set_named(List& list, std::string_view name, Value&& value) {
    // Most elements get their class and nothing else: there is no entry to look for then.
    if (list.empty()) {
        list.emplace_back(name, std::move(value));
        return;
    }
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
    set_named(extras.edit_properties(), name, std::move(value));
    return *this;
}

void Element::lift_text_child() {
    if (!has_text_child) return;
    has_text_child = false;
    children.emplace_back(Text{std::move(text_child)});
    text_child.clear();
}

namespace {

// Lists for up to kRecycledCapacity children are kept, up to kRecycledPerCapacity of each size:
// enough for a component of a few hundred rows, of a few children each.
constexpr std::size_t kRecycledCapacity = 8;
constexpr std::size_t kRecycledPerCapacity = 512;

struct RecycledChildLists {
    std::array<std::vector<std::vector<Node>>, kRecycledCapacity + 1> by_capacity;
    int windows = 0;
};

thread_local RecycledChildLists t_recycled;

}  // namespace

void Element::reserve_children(std::size_t count) {
    if (children.capacity() >= count) return;
    if (children.empty() && count <= kRecycledCapacity) {
        std::vector<std::vector<Node>>& lists = t_recycled.by_capacity[count];
        if (!lists.empty()) {
            children.swap(lists.back());
            lists.pop_back();
            return;
        }
    }
    children.reserve(count);
}

namespace detail {

void recycle_children(std::vector<Node>&& children) {
    const std::size_t capacity = children.capacity();
    if (t_recycled.windows > 0 && capacity > 0 && capacity <= kRecycledCapacity) {
        std::vector<std::vector<Node>>& lists = t_recycled.by_capacity[capacity];
        if (lists.size() < kRecycledPerCapacity) {
            children.clear();
            if (lists.capacity() == 0) lists.reserve(kRecycledPerCapacity);
            lists.push_back(std::move(children));
            return;
        }
    }
    std::vector<Node>().swap(children);
}

ChildListUse::ChildListUse() { ++t_recycled.windows; }

ChildListUse::~ChildListUse() {
    if (--t_recycled.windows == 0) {
        for (std::vector<std::vector<Node>>& lists : t_recycled.by_capacity) {
            std::vector<std::vector<Node>>().swap(lists);
        }
    }
}

}  // namespace detail

Element& Element::add_child(Name tag) {
    lift_text_child();
    return std::get<Element>(children.emplace_back(std::in_place_type<Element>, tag).content);
}

std::vector<Node> Element::take_children() {
    lift_text_child();
    return std::move(children);
}

}  // namespace larkspur::platform::ui

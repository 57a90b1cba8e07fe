// The virtual DOM a render returns: elements, texts, fragments and component nodes, with a
// small builder that reads like a markup list:
//   div().cls("lane-head")(span().cls("lane-name")(lane.name), button().on_click(close)("✕"))
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "platform/ui/attribute_list.hpp"
#include "platform/ui/handler.hpp"

namespace larkspur::platform::ui {

using NodeId = std::uint64_t;
inline constexpr NodeId kNoNode = 0;    // in an insert edit: append at the end
inline constexpr NodeId kBodyNode = 1;  // the page body, where a window's root is placed

// An event from the page, for the listener of `node`. `value` is the form value of the
// element the event happened on (input, change); `key` the key name of a keydown ("Enter").
struct Event {
    NodeId node = kNoNode;
    std::string name{};
    std::string value{};
    std::string key{};
    bool operator==(const Event&) const = default;
};

// A name spelled out in the program's source: a tag, an attribute, a property or an event.
// Held as a view of its literal, so the tens of thousands of elements of a page copy none.
// Only a string literal (or another constant array) makes one.
class Name {
 public:
    template <std::size_t N>
    consteval Name(const char (&literal)[N]) : m_view(literal, N - 1) {}  // NOLINT: implicit
    constexpr operator std::string_view() const { return m_view; }        // NOLINT: implicit
    constexpr std::string_view view() const { return m_view; }

 private:
    std::string_view m_view;
};

// `value`, `checked`, `selected` and `disabled` are DOM properties, not attributes: they
// follow the state on every render, also after the user changed them in the page.
using PropertyValue = std::variant<bool, std::string>;

struct Property {
    std::string_view name{};  // a literal's
    PropertyValue value{};
    bool operator==(const Property&) const = default;
};

struct Listener {
    std::string_view event{};  // a literal's
    Handler handler{};
};

struct Node;
class Scope;

// The properties and listeners of an element. Few elements of a page have any (a form field, a
// button), so they are held apart, behind a pointer copied with the element: the page's many
// other elements, and their mounted nodes, are the smaller for it.
class ElementExtras {
 public:
    ElementExtras() noexcept = default;
    ElementExtras(const ElementExtras& other)
        : m_held(other.m_held ? std::make_unique<Held>(*other.m_held) : nullptr) {}
    ElementExtras(ElementExtras&&) noexcept = default;
    ElementExtras& operator=(const ElementExtras& other) {
        if (this != &other) *this = ElementExtras(other);
        return *this;
    }
    ElementExtras& operator=(ElementExtras&&) noexcept = default;
    ~ElementExtras() = default;

    std::span<const Property> properties() const noexcept {
        return m_held ? std::span<const Property>(m_held->properties) : std::span<const Property>();
    }
    std::span<const Listener> listeners() const noexcept {
        return m_held ? std::span<const Listener>(m_held->listeners) : std::span<const Listener>();
    }
    // To add to; made on first use.
    std::vector<Property>& edit_properties() { return held().properties; }
    std::vector<Listener>& edit_listeners() { return held().listeners; }
    std::vector<Listener> take_listeners() {
        return m_held ? std::exchange(m_held->listeners, {}) : std::vector<Listener>();
    }

 private:
    struct Held {
        std::vector<Property> properties;
        std::vector<Listener> listeners;
    };
    Held& held() {
        if (!m_held) m_held = std::make_unique<Held>();
        return *m_held;
    }

    std::unique_ptr<Held> m_held;
};

struct Text {
    std::string text{};
};

// Nodes side by side without an element around them. Its children are diffed by position
// among themselves, so a list of varying length does not shift the siblings after it. An
// empty fragment holds its place in the page with an empty text node.
struct Fragment {
    std::vector<Node> children{};
};

// A component placed in markup: its type name, its props, their comparison and its render
// entry. Made by Component<Props>::operator().
struct ComponentNode {
    std::string_view type_name;
    void (*entry)() = nullptr;  // the render function; together with the name, the type
    // The props, held by a shared pointer so that a render can hand parts of them down without
    // copying them (Scope::shared_props).
    std::shared_ptr<void> props;
    const std::type_info* props_type = nullptr;
    // Compares stored with fresh props; when they differ, moves fresh into stored and says so.
    bool (*replace_if_changed)(std::shared_ptr<void>& stored, std::shared_ptr<void>& fresh) = nullptr;
    Node (*render)(Scope& scope, const void* props, void (*entry)()) = nullptr;
};

// An element, and the builder that fills it. Each setter works on a temporary (chained) and
// on a named element (added to step by step).
class Element {
 public:
    explicit Element(Name element_tag) : tag(element_tag) {}

    Element& cls(std::string classes) & { return plain_attribute("class", std::move(classes)); }
    Element& style(std::string css) & { return plain_attribute("style", std::move(css)); }
    Element& title(std::string text) & { return plain_attribute("title", std::move(text)); }
    // Any attribute. "value", "checked", "selected" and "disabled" become properties (for the
    // three flags, an attribute given at all means true).
    Element& attr(Name name, std::string value) &;
    Element& value(std::string text) & { return property("value", std::move(text)); }
    Element& disabled(bool on) & { return property("disabled", on); }
    Element& checked(bool on) & { return property("checked", on); }
    Element& selected(bool on) & { return property("selected", on); }
    // A handler taking `const Event&`, or taking nothing.
    template <class F>
    Element& on(Name event, F&& handler) &;
    template <class F>
    Element& on_click(F&& handler) & {
        return on("click", std::forward<F>(handler));
    }
    template <class F>
    Element& on_input(F&& handler) & {
        return on("input", std::forward<F>(handler));
    }
    template <class F>
    Element& on_change(F&& handler) & {
        return on("change", std::forward<F>(handler));
    }
    template <class F>
    Element& on_keydown(F&& handler) & {
        return on("keydown", std::forward<F>(handler));
    }
    // Children: nodes, elements, texts, lists (as a fragment), optional nodes (absent: an
    // empty fragment).
    template <class... Children>
    Element& operator()(Children&&... more) &;

    // Straight to the attribute: a page builds tens of thousands of elements, and each move of
    // a short text copies it.
    Element&& cls(std::string classes) && { return std::move(plain_attribute("class", std::move(classes))); }
    Element&& style(std::string css) && { return std::move(plain_attribute("style", std::move(css))); }
    Element&& title(std::string text) && { return std::move(plain_attribute("title", std::move(text))); }
    Element&& attr(Name name, std::string v) && { return std::move(attr(name, std::move(v))); }
    Element&& value(std::string text) && { return std::move(value(std::move(text))); }
    Element&& disabled(bool on) && { return std::move(disabled(on)); }
    Element&& checked(bool on) && { return std::move(checked(on)); }
    Element&& selected(bool on) && { return std::move(selected(on)); }
    template <class F>
    Element&& on(Name event, F&& handler) && {
        return std::move(on(event, std::forward<F>(handler)));
    }
    template <class F>
    Element&& on_click(F&& handler) && {
        return std::move(on_click(std::forward<F>(handler)));
    }
    template <class F>
    Element&& on_input(F&& handler) && {
        return std::move(on_input(std::forward<F>(handler)));
    }
    template <class F>
    Element&& on_change(F&& handler) && {
        return std::move(on_change(std::forward<F>(handler)));
    }
    template <class F>
    Element&& on_keydown(F&& handler) && {
        return std::move(on_keydown(std::forward<F>(handler)));
    }
    template <class... Children>
    Element&& operator()(Children&&... more) && {
        return std::move((*this)(std::forward<Children>(more)...));
    }

    std::string_view tag{};  // a literal's
    AttributeList attributes;
    ElementExtras extras;
    std::vector<Node> children{};
    // A sole text child, held here rather than as a node in `children`: most elements of a
    // page hold one text and nothing else. Only while `children` is empty.
    std::string text_child{};
    bool has_text_child = false;

    // The children as nodes, the sole text child among them.
    std::vector<Node> take_children();
    // Room for `count` children in all, taken from the lists freed by mounting when it can be.
    void reserve_children(std::size_t count);
    // Adds an element of that tag as the last child, to be filled in its place: a row of a
    // large list built so costs one move of each of its elements less. The reference holds
    // until the next child is added (give the room first with reserve_children).
    Element& add_child(Name tag);

 private:
    Element& property(Name name, PropertyValue value) &;
    // An attribute whose name is known not to be a property.
    // The value by reference: a short class text is copied byte by byte at each move.
    Element& plain_attribute(Name name, std::string&& value) &;
    // Makes the sole text child the first node of `children`, before more are added.
    void lift_text_child();
};

struct Node {
    Node() : content(Fragment{}) {}
    // By reference: an element is a large record, and a page has thousands; one move less each.
    Node(Element&& element) : content(std::move(element)) {}          // NOLINT: implicit
    Node(const Element& element) : content(element) {}                // NOLINT: implicit
    Node(Text text) : content(std::move(text)) {}                     // NOLINT: implicit
    Node(Fragment fragment) : content(std::move(fragment)) {}         // NOLINT: implicit
    Node(ComponentNode component) : content(std::move(component)) {}  // NOLINT: implicit
    // An element of that tag made in its place, for Element::add_child.
    Node(std::in_place_type_t<Element>, Name tag) : content(std::in_place_type<Element>, tag) {}
    Node(std::string text) : content(Text{std::move(text)}) {}              // NOLINT: implicit
    Node(std::string_view text) : content(Text{std::string(text)}) {}       // NOLINT: implicit
    Node(const char* text) : content(Text{text}) {}                         // NOLINT: implicit
    Node(std::vector<Node> nodes) : content(Fragment{std::move(nodes)}) {}  // NOLINT: implicit
    template <class T>
    requires(std::is_constructible_v<Node, T> && !std::is_same_v<T, Node>) Node(std::vector<T> nodes)
        : content(Fragment{}) {  // NOLINT: implicit
        auto& children = std::get<Fragment>(content).children;
        children.reserve(nodes.size());
        for (T& node : nodes) children.emplace_back(std::move(node));
    }
    template <class T>
    requires std::is_constructible_v<Node, T> Node(std::optional<T> node)  // NOLINT: implicit
        : Node(node ? Node(std::move(*node)) : Node(Fragment{})) {}

    std::variant<Text, Element, ComponentNode, Fragment> content;
};

namespace detail {

// The lists of children that mounting has emptied, kept on this thread for the elements built
// next. A large page is built and mounted a component at a time, thousands of lists of a few
// children each, and the heap is slow to take back and hand out lists of a few hundred bytes.
// A window holds the lists while it lives (ChildListUse); the last window of a thread to close
// frees them.
void recycle_children(std::vector<Node>&& children);
class ChildListUse {
 public:
    ChildListUse();
    ~ChildListUse();
    ChildListUse(const ChildListUse&) = delete;
    ChildListUse& operator=(const ChildListUse&) = delete;
};

}  // namespace detail

template <class F>
Element& Element::on(Name event, F&& handler) & {
    if constexpr (std::is_invocable_v<F&, const Event&>) {
        extras.edit_listeners().push_back({event.view(), Handler(std::forward<F>(handler))});
    } else {
        static_assert(std::is_invocable_v<F&>, "a handler takes `const Event&` or nothing");
        extras.edit_listeners().push_back(
            {event.view(), [run = std::forward<F>(handler)](const Event&) mutable { run(); }});
    }
    return *this;
}

namespace detail {
template <class T>
inline constexpr bool kIsText =
    std::is_same_v<std::remove_cvref_t<T>, std::string> || std::is_same_v<std::remove_cvref_t<T>, std::string_view> ||
    std::is_convertible_v<T, const char*>;
}  // namespace detail

template <class... Children>
Element& Element::operator()(Children&&... more) & {
    if constexpr (sizeof...(Children) == 1 && (detail::kIsText<Children> && ...)) {
        if (children.empty() && !has_text_child) {
            text_child = (std::forward<Children>(more), ...);
            has_text_child = true;
            return *this;
        }
    }
    lift_text_child();
    reserve_children(children.size() + sizeof...(Children));
    (children.emplace_back(std::forward<Children>(more)), ...);
    return *this;
}

// A component type: declare one per component, e.g.
//   inline constexpr ui::Component<LaneRowProps> LaneRow{"larkspur::...::LaneRow", &lane_row};
// and place it with LaneRow(props). Props need a copy constructor and operator==.
template <class Props>
struct Component {
    std::string_view type_name;
    Node (*render)(Scope& scope, const Props& props);

    Node operator()(Props props = {}) const;
};

// The props of a component without props: always equal, so the parent never re-renders it.
struct NoProps {
    bool operator==(const NoProps&) const = default;
};

namespace detail {

template <class Props>
bool replace_props_if_changed(std::shared_ptr<void>& stored, std::shared_ptr<void>& fresh) {
    if (*static_cast<const Props*>(stored.get()) == *static_cast<const Props*>(fresh.get())) return false;
    stored = std::move(fresh);
    return true;
}

// Renders from the props the node owns: props can hold whole documents, so they are moved
// in and never copied on their way to the render.
template <class Props>
Node render_with_props(Scope& scope, const void* props, void (*entry)()) {
    const auto render = reinterpret_cast<Node (*)(Scope&, const Props&)>(entry);
    return render(scope, *static_cast<const Props*>(props));
}

}  // namespace detail

template <class Props>
Node Component<Props>::operator()(Props props) const {
    return ComponentNode{
        .type_name = type_name,
        .entry = reinterpret_cast<void (*)()>(render),
        .props = std::make_shared<Props>(std::move(props)),
        .props_type = &typeid(Props),
        .replace_if_changed = &detail::replace_props_if_changed<Props>,
        .render = &detail::render_with_props<Props>,
    };
}

inline Node text(std::string content) { return Text{std::move(content)}; }
// Renders nothing; holds a place (an empty fragment).
inline Node nothing() { return Fragment{}; }
inline Node fragment(std::vector<Node> nodes) { return Fragment{std::move(nodes)}; }

inline Element el(Name tag) { return Element(tag); }
inline Element a() { return Element("a"); }
inline Element aside() { return Element("aside"); }
inline Element button() { return Element("button"); }
inline Element code() { return Element("code"); }
inline Element div() { return Element("div"); }
inline Element em() { return Element("em"); }
inline Element footer() { return Element("footer"); }
inline Element h1() { return Element("h1"); }
inline Element h2() { return Element("h2"); }
inline Element h3() { return Element("h3"); }
inline Element h4() { return Element("h4"); }
inline Element header() { return Element("header"); }
inline Element input() { return Element("input"); }
inline Element label() { return Element("label"); }
inline Element li() { return Element("li"); }
inline Element option() { return Element("option"); }
inline Element p() { return Element("p"); }
inline Element pre() { return Element("pre"); }
inline Element section() { return Element("section"); }
inline Element select() { return Element("select"); }
inline Element small() { return Element("small"); }
inline Element span() { return Element("span"); }
inline Element strong() { return Element("strong"); }
inline Element table() { return Element("table"); }
inline Element td() { return Element("td"); }
inline Element textarea() { return Element("textarea"); }
inline Element th() { return Element("th"); }
inline Element tr() { return Element("tr"); }
inline Element ul() { return Element("ul"); }

}  // namespace larkspur::platform::ui

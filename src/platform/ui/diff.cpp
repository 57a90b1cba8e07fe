// The diff: a fresh render against the mounted tree, by position, written into the edit
// stream. New nodes are created in place: in their parent element, or in a place that names
// the node to go before, which every later sibling already is in the page, so lists are
// walked from the back.
#include <algorithm>

#include "platform/ui/mounted.hpp"
#include "platform/ui/overloaded.hpp"
#include "platform/ui/reactive.hpp"
#include "platform/ui/window.hpp"

namespace larkspur::platform::ui {

using detail::Mounted;
using detail::MountedKind;

namespace {

// Bools default to false and texts to empty; a dropped property already at its default gets no
// edit.
bool is_default(const PropertyValue& value) {
    return std::visit(Overloaded{[](bool on) { return !on; }, [](const std::string& text) { return text.empty(); }},
                      value);
}

// A text property is always set, even when empty: an option without a value property takes
// its text as value, so value("") must reach the page.
bool needs_setting(const PropertyValue& value) { return !std::holds_alternative<bool>(value) || std::get<bool>(value); }

// The default of the value's kind: a dropped checked(true) is sent as false, a dropped value("v")
// as empty text.
PropertyValue default_like(const PropertyValue& value) {
    if (std::holds_alternative<bool>(value)) return false;
    return std::string();
}

// First entry with that name in attributes or properties, or null when none has it.
template <class List>
const auto* find_named(const List& list, std::string_view name) {
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& held) { return held.name == name; });
    return found == list.end() ? nullptr : &*found;
}

// Whether a listener in [from, to) handles the event; passing the current listener as the end asks
// only about earlier ones.
bool has_event(const Listener* from, const Listener* to, std::string_view event) {
    return std::any_of(from, to, [&](const Listener& listener) { return listener.event == event; });
}

}  // namespace

// The page node a subtree starts with, used as the point to insert before: an element or text is
// its own node, an empty fragment its placeholder text, a fragment with children its first
// child's, a component its output's.
NodeId Window::first_dom(const Mounted& mounted) {
    switch (mounted.kind) {
    case MountedKind::Element:
    case MountedKind::Text:
        return mounted.id;
    case MountedKind::Fragment:
        return mounted.has_children() ? first_dom(*mounted.first_child) : mounted.id;
    case MountedKind::Component:
        return first_dom(*mounted.component->m_output);
    }
    return kNoNode;
}

// Fragments and components have no page node, so the page parent is the nearest element above, or
// the body when there is none.
NodeId Window::dom_parent_of(const Mounted& mounted) {
    for (const Mounted* above = mounted.parent; above != nullptr; above = above->parent) {
        if (above->kind == MountedKind::Element) return above->id;
    }
    return kBodyNode;
}

// Climbs until a later sibling is found at a fragment or element level and returns that sibling's
// first node. Components are passed over since their output is their only child. An element with
// no later sibling ends the search with kNoNode, meaning append. For ListOf inside Frame's ul this
// gives the last li.
NodeId Window::next_dom_after(const Mounted& mounted) {
    const Mounted* current = &mounted;
    while (const Mounted* above = current->parent) {
        if (above->kind != MountedKind::Component) {
            if (current->next_sibling != nullptr) return first_dom(*current->next_sibling);
            if (above->kind == MountedKind::Element) return kNoNode;
        }
        current = above;
    }
    return kNoNode;
}

// Builds the mounted tree and streams its page nodes; the caller places them and owns the result.
// An empty fragment gets an empty text as placeholder so first_dom has a position for it.
detail::MountedPtr Window::create(Node&& node, Mounted* parent, int depth) {
    detail::MountedPtr mounted = m_pool->make();
    mounted->parent = parent;
    std::visit(Overloaded{
                   [&](Text& text) {
                       mounted->kind = MountedKind::Text;
                       mounted->text = std::move(text.text);
                       mounted->id = m_stream.text(mounted->text);
                   },
                   [&](Element& element) {
                       mounted->kind = MountedKind::Element;
                       create_element(*mounted, std::move(element), depth);
                   },
                   [&](ComponentNode& component) {
                       mounted->kind = MountedKind::Component;
                       mounted->component = std::make_unique<Scope>(*this, std::move(component), mounted.get(), depth);
                       Scope& scope = *mounted->component;
                       // The scope exists before it renders, so its output is built under it, one
                       // depth deeper.
                       scope.m_output = create(scope.render(), mounted.get(), depth + 1);
                   },
                   [&](Fragment& fragment) {
                       mounted->kind = MountedKind::Fragment;
                       if (fragment.children.empty()) mounted->id = m_stream.text("");
                       for (Node& child : fragment.children) {
                           mounted->append(create(std::move(child), mounted.get(), depth).release());
                       }
                       detail::recycle_children(std::move(fragment.children));
                   },
               },
               node.content);
    return mounted;
}

// Makes an inline sole text a real Text child with the same page node, so the child diff can
// compare it; no edit is sent.
void Window::lift_text(Mounted& element) {
    if (element.text_id == kNoNode) return;
    detail::MountedPtr text = m_pool->make();
    text->kind = MountedKind::Text;
    text->text = std::move(element.text);
    text->id = std::exchange(element.text_id, kNoNode);
    element.text.clear();
    element.append(text.release());
}

// Folds a single Text child back into inline text, keeping its page node; anything else leaves the
// element as it is.
void Window::inline_text(Mounted& element) {
    Mounted* const sole = element.first_child;
    if (sole == nullptr || sole != element.last_child || sole->kind != MountedKind::Text) return;
    element.text = std::move(sole->text);
    element.text_id = sole->id;
    element.unlink(sole);
    m_pool->release(sole);
}

void Window::create_element(Mounted& mounted, Element&& element, int depth) {
    mounted.tag = element.tag;
    mounted.id = m_stream.element(mounted.tag, element.attributes);
    mounted.attributes = std::move(element.attributes);
    const std::span<const Listener> listeners = element.extras.listeners();
    for (const Listener& listener : listeners) {
        // Each event is asked for once, at its first listener: two click handlers send one listen.
        if (!has_event(listeners.data(), &listener, listener.event)) m_stream.listen(listener.event);
    }
    // Only elements with a handler are looked up by id when the page sends an event.
    if (!listeners.empty()) m_elements.add(mounted.id, &mounted);
    if (element.has_text_child) {
        mounted.text = std::move(element.text_child);
        mounted.text_id = m_stream.text(mounted.text);
    }
    for (Node& child : element.children) {
        mounted.append(create(std::move(child), &mounted, depth).release());
    }
    // The children are mounted: their virtual nodes go now, while still in the cache, and their
    // list serves the elements built next.
    detail::recycle_children(std::move(element.children));
    // Properties after the children, so that a select's value finds its options.
    for (const Property& property : element.extras.properties()) {
        if (needs_setting(property.value)) m_stream.property(property.name, property.value);
    }
    mounted.extras = std::move(element.extras);
    m_stream.close();
}

// Updates old in place when kinds match (same tag; same component type name and entry) and returns
// it. Otherwise the fresh subtree goes in before old's first page node and old's nodes are
// removed. The fresh node comes back unlinked: the caller must put it in old's place and release
// old.
Mounted* Window::patch(Mounted& old, Node&& node, NodeId dom_parent, NodeId anchor, int depth) {
    const bool patched =
        std::visit(Overloaded{
                       [&](Text& text) {
                           if (old.kind != MountedKind::Text) return false;
                           if (old.text != text.text) {
                               old.text = std::move(text.text);
                               m_stream.set_text(old.id, old.text);
                           }
                           return true;
                       },
                       [&](Element& element) {
                           if (old.kind != MountedKind::Element || old.tag != element.tag) return false;
                           patch_element(old, std::move(element), depth);
                           return true;
                       },
                       [&](ComponentNode& component) {
                           if (old.kind != MountedKind::Component) return false;
                           Scope& scope = *old.component;
                           if (scope.m_node.type_name != component.type_name || scope.m_node.entry != component.entry) {
                               return false;
                           }
                           // Equal props keep the output without a render.
                           if (scope.m_node.replace_if_changed(scope.m_node.props, component.props)) {
                               render_component(scope, dom_parent, anchor);
                           }
                           return true;
                       },
                       [&](Fragment& fragment) {
                           if (old.kind != MountedKind::Fragment) return false;
                           patch_children(old, std::move(fragment.children), dom_parent, anchor, depth);
                           return true;
                       },
                   },
                   node.content);
    if (patched) return &old;
    // Old is still in the page, so its first node can be the insert point: div 2 replaced by a
    // span creates 4 and 5, inserts 4 before 2, then removes 2.
    m_stream.place(dom_parent, first_dom(old));
    detail::MountedPtr fresh = create(std::move(node), old.parent, depth);
    m_stream.close();
    remove(old);
    return fresh.release();
}

void Window::patch_element(Mounted& mounted, Element&& element, int depth) {
    for (const Attribute& attribute : element.attributes) {
        const Attribute* before = find_named(mounted.attributes, attribute.name);
        if (before == nullptr || before->value != attribute.value) {
            m_stream.set_attribute(mounted.id, attribute.name, attribute.value);
        }
    }
    for (const Attribute& attribute : mounted.attributes) {
        if (find_named(element.attributes, attribute.name) == nullptr) {
            m_stream.remove_attribute(mounted.id, attribute.name);
        }
    }
    mounted.attributes = std::move(element.attributes);

    std::vector<Listener> listeners = patched_listeners(mounted, element.extras.take_listeners());

    // A sole text is held inline when possible, and then only its content is compared; otherwise
    // inline text is lifted and the children diffed. span("x") to span(em("x")) lifts text 3 and
    // replaces it with em 4 placed before 3.
    if (element.has_text_child) inline_text(mounted);
    if (element.has_text_child && mounted.text_id != kNoNode) {
        if (mounted.text != element.text_child) {
            mounted.text = std::move(element.text_child);
            m_stream.set_text(mounted.text_id, mounted.text);
        }
    } else {
        lift_text(mounted);
        patch_children(mounted, element.take_children(), mounted.id, kNoNode, depth);
    }

    for (const Property& property : element.extras.properties()) {
        const Property* before = find_named(mounted.extras.properties(), property.name);
        // A held property is sent when changed; a new one only if needs_setting, so a new
        // disabled(false) sends nothing.
        if (before ? before->value != property.value : needs_setting(property.value)) {
            m_stream.set_property(mounted.id, property.name, property.value);
        }
    }
    for (const Property& property : mounted.extras.properties()) {
        if (find_named(element.extras.properties(), property.name) == nullptr && !is_default(property.value)) {
            m_stream.set_property(mounted.id, property.name, default_like(property.value));
        }
    }
    if (!listeners.empty()) element.extras.edit_listeners() = std::move(listeners);
    mounted.extras = std::move(element.extras);
}

// Sends listen for each fresh event that is neither held nor earlier in fresh. Returns fresh plus
// a null-handler stub for each held event now dropped; stubs count as held next time, so a handler
// removed and given back sends no second listen.
std::vector<Listener> Window::patched_listeners(Mounted& mounted, std::vector<Listener>&& fresh) {
    const std::span<const Listener> held = mounted.extras.listeners();
    for (auto listener = fresh.begin(); listener != fresh.end(); ++listener) {
        if (has_event(held.data(), held.data() + held.size(), listener->event) ||
            has_event(fresh.data(), &*listener, listener->event)) {
            continue;
        }
        m_stream.listen_on(mounted.id, listener->event);
    }
    if (!fresh.empty()) m_elements.add(mounted.id, &mounted);
    // The page goes on sending the events it was asked for: those without a handler now stay
    // listed, without one, so that they are not asked for again.
    for (const Listener& before : held) {
        if (!has_event(fresh.data(), fresh.data() + fresh.size(), before.event)) {
            fresh.push_back({before.event, nullptr});
        }
    }
    return std::move(fresh);
}

// Emptying a fragment puts a placeholder text before its first child and drops the children (texts
// 3 and 4 give way to placeholder 6). Filling an empty one places the new nodes before the
// placeholder, then removes it.
void Window::patch_children(Mounted& owner, std::vector<Node>&& nodes, NodeId dom_parent, NodeId anchor, int depth) {
    const std::size_t old_count = owner.children().size();
    const std::size_t new_count = nodes.size();
    if (owner.kind == MountedKind::Fragment && new_count == 0) {
        if (old_count == 0) return;
        m_stream.place(dom_parent, first_dom(*owner.first_child));
        owner.id = m_stream.text("");
        m_stream.close();
        while (Mounted* kid = owner.first_child) drop_child(owner, *kid);
        return;
    }
    if (owner.kind == MountedKind::Fragment && old_count == 0) {
        const NodeId placeholder = std::exchange(owner.id, kNoNode);
        m_stream.place(dom_parent, placeholder);
        for (Node& node : nodes) owner.append(create(std::move(node), &owner, depth).release());
        m_stream.close();
        m_stream.remove(placeholder);
        return;
    }
    // From the back: every later sibling is final in the page when a node is placed before it.
    Mounted* old_kid = owner.last_child;  // the old child at index i, while i < old_count
    Mounted* later = nullptr;             // the child at index i + 1 once final, if any
    NodeId after = anchor;                // where the node at index i goes before
    // Counts i down to 0 without wrapping the unsigned index.
    for (std::size_t i = std::max(old_count, new_count); i-- > 0;) {
        if (i >= new_count) {
            Mounted* previous = old_kid->previous_sibling;
            drop_child(owner, *old_kid);
            old_kid = previous;
            continue;
        }
        Mounted* placed = nullptr;
        // A new node goes before the next sibling's first node, or before anchor for the last one:
        // a one-item list before span 4 growing to two inserts text 5 before 4.
        if (i >= old_count) {
            m_stream.place(dom_parent, after);
            placed = create(std::move(nodes[i]), &owner, depth).release();
            m_stream.close();
            owner.insert_before(placed, later);
        } else {
            Mounted* previous = old_kid->previous_sibling;
            placed = patch(*old_kid, std::move(nodes[i]), dom_parent, after, depth);
            // Replaced: the fresh node takes old_kid's tree position and old_kid goes back to the
            // pool.
            if (placed != old_kid) {
                owner.unlink(old_kid);
                owner.insert_before(placed, later);
                m_pool->release(old_kid);
            }
            old_kid = previous;
        }
        later = placed;
        after = first_dom(*placed);
    }
}

// Removal edits come first, while the subtree is still linked.
void Window::drop_child(Mounted& owner, Mounted& kid) {
    remove(kid);
    owner.unlink(&kid);
    m_pool->release(&kid);
}

// Only the topmost page nodes are removed, since an element takes its descendants along; forget
// alone walks below it, and an empty fragment removes its placeholder.
void Window::remove(Mounted& mounted) {
    switch (mounted.kind) {
    case MountedKind::Element:
        m_stream.remove(mounted.id);
        forget(mounted);
        break;
    case MountedKind::Text:
        m_stream.remove(mounted.id);
        break;
    case MountedKind::Fragment:
        if (!mounted.has_children()) m_stream.remove(mounted.id);
        for (Mounted& child : mounted.children()) remove(child);
        break;
    case MountedKind::Component:
        remove(*mounted.component->m_output);
        break;
    }
}

// Drops every element of the subtree from event lookup, so events for removed nodes find nothing.
void Window::forget(Mounted& mounted) {
    if (mounted.kind == MountedKind::Element) m_elements.drop(mounted.id);
    for (Mounted& child : mounted.children()) forget(child);
    if (mounted.component) forget(*mounted.component->m_output);
}

// Takes the scope's observer off the runtime's queue, as it is rendered here now; a replacement
// output is taken over by m_output.
void Window::render_component(Scope& scope, NodeId dom_parent, NodeId anchor) {
    m_runtime->dequeue(*scope.m_observer);
    Mounted* placed = patch(*scope.m_output, scope.render(), dom_parent, anchor, scope.m_depth + 1);
    if (placed != scope.m_output.get()) scope.m_output.reset(placed);
}

// A component rendering alone has no parent diff to give it a place, so its page parent and next
// node are found from its slot.
void Window::rerender(Scope& scope) {
    render_component(scope, dom_parent_of(*scope.m_slot), next_dom_after(*scope.m_slot));
}

}  // namespace larkspur::platform::ui

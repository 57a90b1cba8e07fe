// Scope: the hooks, effects and tasks of one component instance.
#include "platform/ui/scope.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/mounted.hpp"
#include "platform/ui/render_count.hpp"
#include "platform/ui/window.hpp"

namespace larkspur::platform::ui {

namespace detail {

void props_type_wrong(std::string_view type_name) {
    const std::string name(type_name);
    std::fprintf(stderr, "larkspur: %s asked for its props as another type than they are\n", name.c_str());
    std::abort();
}

void hook_order_broken(std::string_view type_name) {
    const std::string name(type_name);
    std::fprintf(stderr,
                 "larkspur: %s called its hooks in another order or number than at its first "
                 "render, or outside a render\n",
                 name.c_str());
    std::abort();
}

}  // namespace detail

// The observer is a Component queued at this depth; its run asks the window to render this scope
// again. It captures this, so the destructor resets it.
Scope::Scope(Window& window, ComponentNode node, detail::Mounted* slot, int depth)
    : m_window(window), m_node(std::move(node)), m_slot(slot), m_depth(depth) {
    m_observer = std::make_unique<detail::Observer>(runtime(), detail::ObserverKind::Component, depth,
                                                    [this] { m_window.rerender(*this); });
}

Scope::~Scope() {
    // Tasks first: their frames may hold handles to this component's state.
    m_tasks.clear();
    // The output goes before the hooks, and the observer goes last, after every hook that might
    // reference it.
    m_output.reset();
    m_hooks.clear();
    m_observer.reset();
}

detail::Runtime& Scope::runtime() const { return *m_window.m_runtime; }

void Scope::use_effect(std::function<void()> effect) {
    // The observer is made at the first render only; later renders get the stored one, and their
    // new closures are dropped.
    hook<std::unique_ptr<detail::Observer>>([&] {
        auto observer = std::make_unique<detail::Observer>(runtime(), detail::ObserverKind::Effect, m_depth, nullptr);
        // Each run goes through tracked, so the effect resubscribes to exactly what that run read.
        observer->run = [raw = observer.get(), body = std::move(effect)] { raw->tracked(body); };
        observer->mark_dirty();  // its first run, after this render
        return observer;
    });
}

void Scope::spawn(Task task) {
    auto handle = task.release();
    // An empty task is ignored.
    if (!handle) return;
    // Finished tasks are dropped at each spawn, so the list holds tasks that were still running
    // then, plus the new one.
    std::erase_if(m_tasks, [](const auto& held) { return held->finished(); });
    auto state = std::make_shared<detail::TaskState>(handle, m_window.m_runtime);
    m_tasks.push_back(state);
    state->start();
}

const void* Scope::find_context(const std::type_info& type) const {
    // Up the mounted tree: this component's own slot first, then every enclosing component.
    for (const detail::Mounted* at = m_slot; at != nullptr; at = at->parent) {
        if (at->kind != detail::MountedKind::Component || !at->component) continue;
        for (const Provided& provided : at->component->m_provided) {
            // Types are compared by type_info. The nearest component with a match wins, which is
            // how a nearer provider hides a farther one.
            if (*provided.type == type) return provided.value;
        }
    }
    return nullptr;
}

Node Scope::render() {
    note_render(type_name());
    // m_rendering lets hook() reject calls made outside a render. Resetting the counter gives the
    // first hook index 0.
    m_rendering = true;
    m_next_hook = 0;
    // tracked drops the last render's subscriptions, so the component subscribes only to what this
    // render read.
    Node output = m_observer->tracked([&] { return m_node.render(*this, m_node.props.get(), m_node.entry); });
    m_rendering = false;
    // Calling more hooks than before already aborts in hook(); calling fewer is caught here. For
    // example, three hooks at the first render and two later gives 2 != 3, and the program aborts.
    if (m_rendered_once && m_next_hook != m_hooks.size()) detail::hook_order_broken(type_name());
    m_rendered_once = true;
    return output;
}

}  // namespace larkspur::platform::ui

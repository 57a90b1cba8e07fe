// Scope: one mounted component instance as its render sees it. Hooks (state values, memos,
// effects, one-time values) are kept by their creation order; tasks are owned here.
#pragma once

#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/ui/mounted_ptr.hpp"
#include "platform/ui/node.hpp"
#include "platform/ui/reactive.hpp"
#include "platform/ui/signal.hpp"
#include "platform/ui/task.hpp"

namespace larkspur::platform::ui {

class Window;

namespace detail {
struct Mounted;
[[noreturn]] void hook_order_broken(std::string_view type_name);
[[noreturn]] void props_type_wrong(std::string_view type_name);
}  // namespace detail

// Every render of a component calls the same use_* hooks in the same order; the n-th call
// returns what the n-th call of the first render made. Calling hooks conditionally, or from a
// handler, is a bug and stops the program with a message.
class Scope {
 public:
    Scope(Window& window, ComponentNode node, detail::Mounted* slot, int depth);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // A state value created with `initial` at the first render.
    template <class T>
    Signal<T> use_signal(T initial) {
        static_assert(!std::is_same_v<T, const char*>, "write use_signal<std::string>(\"...\")");
        return hook<Signal<T>>([&] { return Signal<T>(std::move(initial)); });
    }

    // A state value whose initial value make() computes, once, at the first render.
    template <class Make>
    auto use_signal_with(Make&& make) {
        using T = std::decay_t<std::invoke_result_t<Make&>>;
        return hook<Signal<T>>([&] { return Signal<T>(make()); });
    }

    // A derived value: compute() runs now and again whenever what it read changes; readers of
    // the memo are notified only when the new value differs (==).
    template <class Compute>
    auto use_memo(Compute&& compute) {
        using T = std::decay_t<std::invoke_result_t<Compute&>>;
        auto& owner =
            hook<MemoHook<T>>([&] { return MemoHook<T>{std::make_shared<detail::MemoState<T>>(runtime(), compute)}; });
        return Memo<T>(owner.state);
    }

    // An effect: runs after the render that created it (effects in creation order), and again
    // whenever a value it read changes. Only the closure of the first render is kept.
    void use_effect(std::function<void()> effect);

    // A value made once, at the first render, and kept as long as the component.
    template <class Make>
    decltype(auto) use_hook(Make&& make) {
        using T = std::invoke_result_t<Make&>;
        if constexpr (std::is_void_v<T>) {
            hook<Ran>([&] {
                make();
                return Ran{};
            });
        } else {
            return hook<std::decay_t<T>>(make);
        }
    }

    // Provides a value to this component's subtree, the way a context provider does: made once
    // by make() at the first render (a hook) and kept as long as the component. Descendants
    // read it with context<T>(); a provider of the same type further down hides it.
    template <class Make>
    auto& use_context_provider(Make&& make) {
        using T = std::decay_t<std::invoke_result_t<Make&>>;
        T& value = hook<T>(make);
        if (!m_rendered_once) m_provided.push_back(Provided{&typeid(T), &value});
        return value;
    }

    // The value of type T provided by the nearest component at or above this one, or null when
    // none provides one. Not a hook: renders, handlers and tasks may all ask.
    template <class T>
    const T* context() const {
        return static_cast<const T*>(find_context(typeid(T)));
    }

    // Starts the task on the UI executor; it is destroyed, wherever it waits, when this
    // component is dropped.
    void spawn(Task task);

    // The props of this component, shared: a render can hand parts of them down through
    // aliasing pointers instead of copies, and the parts keep the props alive when fresh props
    // replace them. Props is the component's own props type.
    template <class Props>
    std::shared_ptr<const Props> shared_props() const {
        if (*m_node.props_type != typeid(Props)) detail::props_type_wrong(type_name());
        return std::static_pointer_cast<const Props>(m_node.props);
    }

    // The window this component lives in: scripts, new windows, clipboard, title.
    Window& window() const { return m_window; }
    std::string_view type_name() const { return m_node.type_name; }

 private:
    friend class Window;

    template <class T>
    struct MemoHook {
        std::shared_ptr<detail::MemoState<T>> state;
        MemoHook(std::shared_ptr<detail::MemoState<T>> made) : state(std::move(made)) {}
        MemoHook(MemoHook&&) = default;
        ~MemoHook() {
            if (state) state->dispose();
        }
    };
    struct Ran {};
    struct Slot {
        const std::type_info* type;
        std::shared_ptr<void> value;
    };
    struct Provided {
        const std::type_info* type;
        const void* value;  // a hook of this scope
    };

    template <class T, class Make>
    T& hook(Make&& make);

    detail::Runtime& runtime() const;
    Node render();
    const void* find_context(const std::type_info& type) const;

    Window& m_window;
    ComponentNode m_node;  // type, stored props and render entry
    detail::Mounted* m_slot;
    int m_depth;
    std::unique_ptr<detail::Observer> m_observer;
    std::vector<Slot> m_hooks;
    std::vector<Provided> m_provided;  // context values, in the order they were provided
    std::size_t m_next_hook = 0;
    bool m_rendering = false;
    bool m_rendered_once = false;
    std::vector<std::shared_ptr<detail::TaskState>> m_tasks;
    detail::MountedPtr m_output;  // what the last render placed in the page
};

template <class T, class Make>
T& Scope::hook(Make&& make) {
    if (!m_rendering) detail::hook_order_broken(type_name());
    const std::size_t index = m_next_hook++;
    if (index < m_hooks.size()) {
        if (*m_hooks[index].type != typeid(T)) detail::hook_order_broken(type_name());
        return *static_cast<T*>(m_hooks[index].value.get());
    }
    if (m_rendered_once) detail::hook_order_broken(type_name());
    auto value = std::make_shared<T>(make());
    T& held = *value;
    m_hooks.push_back(Slot{&typeid(T), std::move(value)});
    return held;
}

}  // namespace larkspur::platform::ui

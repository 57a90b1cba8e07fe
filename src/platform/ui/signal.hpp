// State values (Signal) and derived values (Memo). Both are shared handles: copies refer to
// the same value, and two handles compare equal only when they are the same value.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/ui/reactive.hpp"

namespace larkspur::platform::ui {

// A state value. read() subscribes the running render, memo or effect; peek() does not.
// set() and write() mark every subscriber dirty, whether or not the value changed.
// The handle is cheap to copy; capture it by value in handlers and tasks.
// The references returned by read() and peek() are valid until the next write.
template <class T>
class Signal {
 public:
    Signal() : Signal(T{}) {}
    explicit Signal(T initial) : m_state(std::make_shared<State>(std::move(initial))) {}

    const T& read() const {
        detail::track(m_state, m_state->source);
        return m_state->value;
    }
    const T& peek() const { return m_state->value; }

    void set(T value) const {
        m_state->value = std::move(value);
        m_state->source.notify();
    }

    // Changes the value in place: change(T&).
    template <class Change>
    void write(Change&& change) const {
        std::invoke(std::forward<Change>(change), m_state->value);
        m_state->source.notify();
    }

    bool operator==(const Signal& other) const { return m_state == other.m_state; }

 private:
    struct State {
        explicit State(T initial) : value(std::move(initial)) {}
        T value;
        detail::Source source;
    };
    std::shared_ptr<State> m_state;
};

namespace detail {

// A memo's value, its computation and the observer that recomputes it. Readers are notified
// only when a recomputed value differs (==) from the one before.
template <class T>
class MemoState {
 public:
    template <class Compute>
    MemoState(Runtime& runtime, Compute&& compute) : m_compute(std::forward<Compute>(compute)) {
        m_observer = std::make_unique<Observer>(runtime, ObserverKind::Memo, 0, [this] { recompute(); });
        m_value = m_observer->tracked(m_compute);
    }

    // Up to date even when read before the flush reaches this memo.
    const T& current() {
        if (m_observer && m_observer->dirty) {
            m_observer->runtime->dequeue(*m_observer);
            recompute();
        }
        return *m_value;
    }

    // The component that owns the memo is gone: keep the last value, compute no more.
    void dispose() {
        m_observer.reset();
        m_compute = nullptr;
    }

    Source source;

 private:
    void recompute() {
        T fresh = m_observer->tracked(m_compute);
        if (fresh == *m_value) return;
        m_value = std::move(fresh);
        source.notify();
    }

    std::function<T()> m_compute;
    std::optional<T> m_value;
    std::unique_ptr<Observer> m_observer;
};

}  // namespace detail

// A derived value made by Scope::use_memo.
template <class T>
class Memo {
 public:
    explicit Memo(std::shared_ptr<detail::MemoState<T>> state) : m_state(std::move(state)) {}

    const T& read() const {
        const T& value = m_state->current();
        detail::track(m_state, m_state->source);
        return value;
    }
    const T& peek() const { return m_state->current(); }

    bool operator==(const Memo& other) const { return m_state == other.m_state; }

 private:
    std::shared_ptr<detail::MemoState<T>> m_state;
};

}  // namespace larkspur::platform::ui

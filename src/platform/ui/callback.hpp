// Callbacks handed down in props: compared by identity, and always running the closure of
// the parent's latest render.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace larkspur::platform::ui {

// A shared handle to a function. Copies are the same callback; a callback made from a new
// closure is a different one, so a parent that builds a fresh callback at each render makes
// its child render again each time.
//
// Comparing a stored callback with a fresh one (stored == fresh, as a child's props
// comparison does) also makes the stored callback call the fresh one from then on, whatever
// the outcome; so anything in the child that kept an older copy runs the parent's latest
// closure. An empty callback does nothing when called.
template <class... Args>
class Callback {
 public:
    Callback() = default;

    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Callback> && std::is_invocable_v<F&, Args...>)
        Callback(F&& function)  // NOLINT: implicit, so props read `.on_back = [&] { ... }`
        : m_cell(std::make_shared<Cell>(Cell{std::function<void(Args...)>(std::forward<F>(function)), nullptr})) {}

    void operator()(Args... args) const {
        std::shared_ptr<Cell> target = newest();
        if (target && target->function) target->function(std::forward<Args>(args)...);
    }

    explicit operator bool() const {
        std::shared_ptr<Cell> target = newest();
        return target && target->function;
    }

    // Identity; and from now on this callback calls `fresh`.
    bool operator==(const Callback& fresh) const {
        const bool same = m_cell == fresh.m_cell;
        if (!same && m_cell) {
            std::shared_ptr<Cell> next = fresh.m_cell ? fresh.m_cell : std::make_shared<Cell>();
            // The fresh callback is the newest: it runs its own closure. Clearing its forward link
            // also keeps the links free of cycles when a parent alternates between two callbacks.
            next->forward = nullptr;
            m_cell->forward = std::move(next);
        }
        return same;
    }

 private:
    struct Cell {
        std::function<void(Args...)> function;
        std::shared_ptr<Cell> forward;  // the newer callback this one calls instead, if any
    };

    std::shared_ptr<Cell> newest() const {
        std::shared_ptr<Cell> cell = m_cell;
        while (cell && cell->forward) cell = cell->forward;
        return cell;
    }

    std::shared_ptr<Cell> m_cell;
};

}  // namespace larkspur::platform::ui

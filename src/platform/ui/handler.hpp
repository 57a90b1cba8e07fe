// The handler of an element's listener: a copyable function of an event that keeps small
// closures inline. A page has a handler on thousands of elements, and std::function would
// take the closure of each one from the heap.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace larkspur::platform::ui {

struct Event;

class Handler {
 public:
    Handler() = default;
    Handler(std::nullptr_t) {}  // NOLINT: implicit, as std::function's

    // Takes any callable on a const Event& except a Handler itself, so copying a Handler picks the
    // copy constructor instead of wrapping the Handler. The closure lives in m_buffer when kInline
    // allows, otherwise as an owning pointer stored in the buffer's first bytes.
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Handler> && std::is_invocable_v<std::decay_t<F>&, const Event&>)
        Handler(F&& function)  // NOLINT: implicit, as std::function's
        : m_ops(&kOps<std::decay_t<F>>) {
        using Closure = std::decay_t<F>;
        if constexpr (kInline<Closure>) {
            new (m_buffer) Closure(std::forward<F>(function));
        } else {
            *reinterpret_cast<Closure**>(m_buffer) = new Closure(std::forward<F>(function));
        }
    }

    Handler(const Handler& other) : m_ops(other.m_ops) {
        if (m_ops != nullptr) m_ops->copy(other.m_buffer, m_buffer);
    }
    // The source's m_ops is nulled before its buffer is moved from, so the moved-from handler is
    // empty and its destructor touches nothing; a heap closure moves by handing over its pointer.
    Handler(Handler&& other) noexcept : m_ops(std::exchange(other.m_ops, nullptr)) {
        if (m_ops != nullptr) m_ops->move(other.m_buffer, m_buffer);
    }
    Handler& operator=(const Handler& other) {
        // Copies into a temporary and then move-assigns, so a copy that throws leaves this handler
        // as it was.
        if (this != &other) *this = Handler(other);
        return *this;
    }
    Handler& operator=(Handler&& other) noexcept {
        if (this != &other) {
            // The old closure is destroyed first, because the move constructs the new one into the
            // same buffer.
            reset();
            m_ops = std::exchange(other.m_ops, nullptr);
            if (m_ops != nullptr) m_ops->move(other.m_buffer, m_buffer);
        }
        return *this;
    }
    ~Handler() { reset(); }

    // Calls the closure, which may change its own captures (as a mutable lambda does).
    void operator()(const Event& event) const { m_ops->call(m_buffer, event); }
    explicit operator bool() const { return m_ops != nullptr; }

 private:
    static constexpr std::size_t kBufferSize = 48;  // a callback, a shared pointer and an index

    // Inline storage also needs a move that cannot throw, since Ops::move is noexcept and is used
    // by the noexcept move operations.
    template <class Closure>
    static constexpr bool kInline =
        sizeof(Closure) <= kBufferSize &&
        alignof(Closure) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<Closure>;

    // One static table per closure type stands in for virtual functions; a Handler points at it
    // through m_ops, and a null pointer means empty.
    struct Ops {
        void (*call)(unsigned char* buffer, const Event& event);
        void (*copy)(const unsigned char* from, unsigned char* to);
        void (*move)(unsigned char* from, unsigned char* to) noexcept;  // leaves `from` destroyed
        void (*destroy)(unsigned char* buffer) noexcept;
    };

    template <class Closure>
    static Closure& held(unsigned char* buffer) {
        if constexpr (kInline<Closure>) {
            // std::launder is needed because the closure was built with placement new in raw
            // bytes, not reached through a typed object.
            return *std::launder(reinterpret_cast<Closure*>(buffer));
        } else {
            return **reinterpret_cast<Closure**>(buffer);
        }
    }

    template <class Closure>
    static constexpr Ops kOps{
        .call = [](unsigned char* buffer, const Event& event) { held<Closure>(buffer)(event); },
        .copy =
            [](const unsigned char* from, unsigned char* to) {
                // The const_cast only lets held serve both storage kinds; the source is read,
                // never changed.
                const Closure& source = held<Closure>(const_cast<unsigned char*>(from));
                if constexpr (kInline<Closure>) {
                    new (to) Closure(source);
                } else {
                    *reinterpret_cast<Closure**>(to) = new Closure(source);
                }
            },
        .move =
            [](unsigned char* from, unsigned char* to) noexcept {
                if constexpr (kInline<Closure>) {
                    Closure& source = held<Closure>(from);
                    new (to) Closure(std::move(source));
                    // The inline source is destroyed here, which is why both move operations null
                    // the source's m_ops, so the source is not destroyed a second time.
                    source.~Closure();
                } else {
                    *reinterpret_cast<Closure**>(to) = *reinterpret_cast<Closure**>(from);
                }
            },
        .destroy =
            [](unsigned char* buffer) noexcept {
                if constexpr (kInline<Closure>) {
                    held<Closure>(buffer).~Closure();
                } else {
                    delete &held<Closure>(buffer);
                }
            },
    };

    void reset() noexcept {
        // m_ops is cleared before destroy runs, so a second reset, or the destructor after one,
        // destroys nothing.
        if (m_ops != nullptr) std::exchange(m_ops, nullptr)->destroy(m_buffer);
    }

    // Mutable so the const call operator can hand out a writable buffer, letting a mutable lambda
    // keep changes to its captures.
    alignas(std::max_align_t) mutable unsigned char m_buffer[kBufferSize];
    const Ops* m_ops = nullptr;
};

}  // namespace larkspur::platform::ui

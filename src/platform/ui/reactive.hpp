// The reactive graph underneath state values: sources that are read, observers (memos,
// components, effects) that read them, and the runtime of one window that batches writes and
// runs dirty observers in order. Screens use Signal, Memo and Scope; this is their machinery.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/executor.hpp"

namespace larkspur::platform::ui::detail {

class Runtime;
struct Observer;

// Something observers can read: a state value or a memo. Observers hold their sources through
// shared pointers, so a source outlives every observer subscribed to it.
struct Source {
    std::vector<Observer*> subscribers;

    // Marks every subscriber dirty; they run again in the next flush.
    void notify();
};

// The observer running right now on this thread (a render, a memo or an effect), or null.
Observer* current_observer();

enum class ObserverKind { Memo, Component, Effect };

struct Observer {
    Observer(Runtime& runtime, ObserverKind kind, int depth, std::function<void()> run);
    ~Observer();
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    void subscribe(std::shared_ptr<Source> source);
    void unsubscribe_all();
    void mark_dirty();

    // Runs body as this observer: what it reads becomes the new set of sources.
    template <class Body>
    decltype(auto) tracked(Body&& body);

    Runtime* runtime;
    ObserverKind kind;
    std::uint64_t sequence;  // creation order within the runtime
    int depth;               // nesting depth of a component; parents have smaller depths
    bool dirty = false;
    std::vector<std::shared_ptr<Source>> sources;
    std::function<void()> run;  // what a flush does when this observer is dirty
};

// Makes `observer` the running one until the guard ends.
class ObserverGuard {
 public:
    explicit ObserverGuard(Observer* observer);
    ~ObserverGuard();
    ObserverGuard(const ObserverGuard&) = delete;
    ObserverGuard& operator=(const ObserverGuard&) = delete;

 private:
    Observer* m_previous;
};

template <class Body>
decltype(auto) Observer::tracked(Body&& body) {
    unsubscribe_all();
    dirty = false;
    ObserverGuard guard(this);
    return std::forward<Body>(body)();
}

// Subscribes the running observer, if any, to `source`, which lives inside `owner`.
template <class Owner>
void track(const std::shared_ptr<Owner>& owner, Source& source) {
    if (Observer* observer = current_observer()) {
        observer->subscribe(std::shared_ptr<Source>(owner, &source));
    }
}

// The scheduler of one window: writes mark observers dirty; at the end of a batch (one handler,
// one task step, one posted flush) the dirty memos, then components (parents first), then
// effects run, each in creation order, until nothing is dirty; then `after_flush` hands the
// window its batch of edits.
class Runtime : public std::enable_shared_from_this<Runtime> {
 public:
    explicit Runtime(Executor executor);

    const Executor& executor() const { return m_executor; }
    std::uint64_t next_sequence() { return ++m_sequence; }

    void enqueue(Observer& observer);
    void dequeue(Observer& observer);

    // Runs body with flushing held back, then flushes once (unless already inside a batch).
    template <class Body>
    void batch(Body&& body);

    // Makes sure a flush follows: at the end of the running batch, or posted to the executor.
    void request_flush();
    void flush();
    void set_after_flush(std::function<void()> after_flush) { m_after_flush = std::move(after_flush); }

 private:
    class DepthGuard {
     public:
        explicit DepthGuard(Runtime& runtime) : m_runtime(runtime) { ++m_runtime.m_depth; }
        ~DepthGuard() { --m_runtime.m_depth; }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;

     private:
        Runtime& m_runtime;
    };

    bool run_next();

    Executor m_executor;
    std::uint64_t m_sequence = 0;
    int m_depth = 0;
    bool m_flushing = false;
    bool m_flush_posted = false;
    std::map<std::uint64_t, Observer*> m_memos;
    std::map<std::pair<int, std::uint64_t>, Observer*> m_components;
    std::map<std::uint64_t, Observer*> m_effects;
    std::function<void()> m_after_flush;
};

template <class Body>
void Runtime::batch(Body&& body) {
    {
        DepthGuard guard(*this);
        std::forward<Body>(body)();
    }
    if (m_depth == 0) flush();
}

}  // namespace larkspur::platform::ui::detail

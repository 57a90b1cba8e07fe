// The reactive graph: subscriptions, dirty marking and the flush order of one window.
#include "platform/ui/reactive.hpp"

#include <algorithm>

namespace larkspur::platform::ui::detail {

namespace {
// The observer whose tracked run is in progress on this thread, or null outside any run.
// ObserverGuard saves and restores it, so a memo computed inside a render hands the render back
// its own observer afterwards.
thread_local Observer* t_current_observer = nullptr;
}

Observer* current_observer() { return t_current_observer; }

// The previous observer is kept so guards nest; each destructor restores exactly what its
// constructor replaced.
ObserverGuard::ObserverGuard(Observer* observer) : m_previous(t_current_observer) { t_current_observer = observer; }

ObserverGuard::~ObserverGuard() { t_current_observer = m_previous; }

void Source::notify() {
    // Marking only queues observers, but copy anyway: a subscriber list is cheap to copy and
    // this keeps the walk safe whatever marking does in the future.
    const std::vector<Observer*> targets = subscribers;
    for (Observer* observer : targets) observer->mark_dirty();
}

// The sequence comes from the runtime's counter at construction and starts at 1, so creation order
// decides run order within each kind of queue.
Observer::Observer(Runtime& owner, ObserverKind observer_kind, int nesting, std::function<void()> on_dirty)
    : runtime(&owner), kind(observer_kind), sequence(owner.next_sequence()), depth(nesting), run(std::move(on_dirty)) {}

Observer::~Observer() {
    unsubscribe_all();
    // A queued observer must leave the runtime's maps here, or a later flush would call run on a
    // destroyed object.
    if (dirty) runtime->dequeue(*this);
}

void Observer::subscribe(std::shared_ptr<Source> source) {
    // Sources are compared by pointer, so reading the same value twice in one run subscribes only
    // once.
    const bool known =
        std::any_of(sources.begin(), sources.end(), [&](const auto& held) { return held.get() == source.get(); });
    if (known) return;
    // The source keeps only a raw pointer back; the observer's shared pointer keeps the source
    // alive while it is subscribed.
    source->subscribers.push_back(this);
    sources.push_back(std::move(source));
}

void Observer::unsubscribe_all() {
    for (const std::shared_ptr<Source>& source : sources) {
        std::erase(source->subscribers, this);
    }
    sources.clear();
}

void Observer::mark_dirty() {
    // Repeated writes in one batch queue the observer once; dirty is cleared again by dequeue
    // before the run, or by tracked.
    if (dirty) return;
    dirty = true;
    runtime->enqueue(*this);
}

Runtime::Runtime(Executor executor) : m_executor(std::move(executor)) {}

void Runtime::enqueue(Observer& observer) {
    switch (observer.kind) {
    case ObserverKind::Memo:
        m_memos.emplace(observer.sequence, &observer);
        break;
    case ObserverKind::Component:
        // The key is (depth, sequence), so the map's order puts smaller depths first. For example,
        // a parent at depth 0 with sequence 5 runs before a child at depth 1 with sequence 3.
        m_components.emplace(std::pair{observer.depth, observer.sequence}, &observer);
        break;
    case ObserverKind::Effect:
        m_effects.emplace(observer.sequence, &observer);
        break;
    }
    request_flush();
}

void Runtime::dequeue(Observer& observer) {
    switch (observer.kind) {
    case ObserverKind::Memo:
        m_memos.erase(observer.sequence);
        break;
    case ObserverKind::Component:
        m_components.erase(std::pair{observer.depth, observer.sequence});
        break;
    case ObserverKind::Effect:
        m_effects.erase(observer.sequence);
        break;
    }
    // Clearing dirty here lets a write made during the observer's own run queue it again.
    observer.dirty = false;
}

void Runtime::request_flush() {
    // Inside a batch, the batch's end flushes; during a flush, the loop picks up new entries; and
    // only one posted flush is outstanding at a time.
    if (m_depth > 0 || m_flushing || m_flush_posted) return;
    m_flush_posted = true;
    // The task holds only a weak pointer, so a runtime destroyed before the executor gets to it is
    // never touched. A runtime not owned by a shared_ptr has an empty weak pointer, and its posted
    // flush does nothing.
    m_executor.post([weak = weak_from_this()] {
        if (auto runtime = weak.lock()) {
            // Cleared before flushing, so a write after this flush may post the next one.
            runtime->m_flush_posted = false;
            runtime->flush();
        }
    });
}

// The choice is made again at every step: a memo dirtied by a component's render runs before the
// components still waiting.
bool Runtime::run_next() {
    Observer* next = nullptr;
    if (!m_memos.empty()) {
        next = m_memos.begin()->second;
    } else if (!m_components.empty()) {
        next = m_components.begin()->second;
    } else if (!m_effects.empty()) {
        next = m_effects.begin()->second;
    }
    if (next == nullptr) return false;
    // Dequeued before running, so the run may mark this observer dirty again and have it queued
    // for a later step.
    dequeue(*next);
    next->run();
    return true;
}

void Runtime::flush() {
    // A flush asked for inside a batch, or during another flush, is dropped; the outer one drains
    // the queues anyway.
    if (m_flushing || m_depth > 0) return;
    {
        // The guard resets m_flushing even when an observer's run throws.
        struct Flushing {
            bool& flag;
            explicit Flushing(bool& f) : flag(f) { flag = true; }
            ~Flushing() { flag = false; }
        } flushing{m_flushing};
        // Runs until all three maps are empty, so writes made by effects are handled in this same
        // flush.
        while (run_next()) {
        }
    }
    // Runs once, after the queues are drained and with m_flushing already false, so writes made
    // here post a new flush.
    if (m_after_flush) m_after_flush();
}

}  // namespace larkspur::platform::ui::detail

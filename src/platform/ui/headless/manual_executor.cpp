// The manual executor: a ready queue, timers on a virtual clock, and ordered job completions.
#include "platform/ui/headless/manual_executor.hpp"

#include <algorithm>

namespace larkspur::platform::ui::headless {

// The pool's threads run only the work part of run_blocking; each completion runs later on the
// thread that calls run_until_idle or advance.
ManualExecutor::ManualExecutor(std::size_t pool_threads) : m_pool(pool_threads) {}

ManualExecutor::~ManualExecutor() = default;

Executor ManualExecutor::executor() {
    return Executor{
        .post = [this](std::function<void()> function) { post(std::move(function)); },
        .post_after = [this](std::chrono::milliseconds delay,
                             std::function<void()> function) { post_after(delay, std::move(function)); },
        .run_blocking = [this](std::function<void()> work,
                               std::function<void()> done) { run_blocking(std::move(work), std::move(done)); },
    };
}

void ManualExecutor::post(std::function<void()> function) {
    std::lock_guard lock(m_mutex);
    m_ready.push_back(std::move(function));
}

// A negative delay is clamped to zero. Such a timer is due at m_now, so even advance(0ms) fires
// it.
void ManualExecutor::post_after(std::chrono::milliseconds delay, std::function<void()> function) {
    // multimap keeps insertion order among equal keys: timers due together fire as set.
    m_timers.emplace(m_now + std::max(delay, std::chrono::milliseconds{0}), std::move(function));
}

void ManualExecutor::run_blocking(std::function<void()> work, std::function<void()> done) {
    auto job = std::make_shared<Job>();
    job->done = std::move(done);
    {
        std::lock_guard lock(m_mutex);
        // The job is queued under the lock before its work is submitted. This keeps m_jobs in
        // start order, even when the work finishes at once.
        m_jobs.push_back(job);
    }
    m_pool.submit([this, job, work = std::move(work)] {
        work();
        {
            std::lock_guard lock(m_mutex);
            job->finished = true;
        }
        m_job_finished.notify_all();
    });
}

std::size_t ManualExecutor::pending_jobs() const {
    std::lock_guard lock(m_mutex);
    return m_jobs.size();
}

// The lock is released before each call, so a function can post again without deadlock. Anything
// it posts runs in this same call.
void ManualExecutor::run_ready() {
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard lock(m_mutex);
            if (m_ready.empty()) return;
            next = std::move(m_ready.front());
            m_ready.pop_front();
        }
        next();
    }
}

// The loop waits for the oldest job only, even if a later one has already finished, so completions
// arrive in start order. After each completion, the functions it posted run before the next job is
// taken.
void ManualExecutor::run_until_idle() {
    for (;;) {
        run_ready();
        std::shared_ptr<Job> oldest;
        {
            std::unique_lock lock(m_mutex);
            if (m_jobs.empty()) {
                if (m_ready.empty()) return;
                continue;
            }
            oldest = m_jobs.front();
            m_job_finished.wait(lock, [&] { return oldest->finished; });
            m_jobs.pop_front();
        }
        oldest->done();
    }
}

// The target is fixed first, so timers set by firing handlers still fire in this call if they fall
// within it. Example: from 0, advance(2000ms) with a 1400ms timer that sets another of 500ms fires
// at 1400 and 1900, then leaves the clock at 2000.
void ManualExecutor::advance(std::chrono::milliseconds duration) {
    const std::chrono::milliseconds target = m_now + duration;
    run_until_idle();
    while (!m_timers.empty() && m_timers.begin()->first <= target) {
        auto due = m_timers.begin();
        m_now = due->first;
        std::function<void()> function = std::move(due->second);
        m_timers.erase(due);
        function();
        run_until_idle();
    }
    m_now = target;
}

}  // namespace larkspur::platform::ui::headless

// ManualExecutor: the UI executor of tests. Time is virtual and moves only by advance();
// blocking jobs run on real threads, but their completions are delivered only by
// run_until_idle() and advance(), in the order the jobs were started.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/ui/executor.hpp"

namespace larkspur::platform::ui::headless {

class ManualExecutor {
 public:
    explicit ManualExecutor(std::size_t pool_threads = 2);
    ~ManualExecutor();
    ManualExecutor(const ManualExecutor&) = delete;
    ManualExecutor& operator=(const ManualExecutor&) = delete;

    // The executor value to hand to windows; valid while this lives.
    Executor executor();

    // Virtual time since construction.
    std::chrono::milliseconds now() const { return m_now; }

    // Runs posted functions (also those they post) until none is left. Delivers no job
    // completion and does not move the clock.
    void run_ready();
    // run_ready(), and waits for every started blocking job and delivers its completion, until
    // nothing is left to do without moving the clock.
    void run_until_idle();
    // Moves the clock forward, firing due timers in time order (run_until_idle() after each).
    void advance(std::chrono::milliseconds duration);

    std::size_t pending_timers() const { return m_timers.size(); }
    std::size_t pending_jobs() const;

 private:
    struct Job {
        bool finished = false;
        std::function<void()> done;
    };

    void post(std::function<void()> function);
    void post_after(std::chrono::milliseconds delay, std::function<void()> function);
    void run_blocking(std::function<void()> work, std::function<void()> done);

    mutable std::mutex m_mutex;
    std::condition_variable m_job_finished;
    std::deque<std::function<void()>> m_ready;  // guarded: posts may come from any thread
    std::deque<std::shared_ptr<Job>> m_jobs;    // guarded, in start order
    std::multimap<std::chrono::milliseconds, std::function<void()>> m_timers;
    std::chrono::milliseconds m_now{0};
    BlockingPool m_pool;  // last: its threads stop before the rest goes
};

}  // namespace larkspur::platform::ui::headless

// The UI executor seam: everything the framework needs from an event loop, as a record of
// functions, so that the GLib main loop and the manual test clock are two values of one type.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace larkspur::platform::ui {

struct Executor {
    // Runs the function soon on the UI thread. May be called from any thread.
    std::function<void(std::function<void()>)> post{};
    // Runs the function on the UI thread once the delay has passed. Called on the UI thread.
    std::function<void(std::chrono::milliseconds, std::function<void()>)> post_after{};
    // Runs `work` on the blocking pool, then `done` on the UI thread. Called on the UI thread.
    std::function<void(std::function<void()> work, std::function<void()> done)> run_blocking{};
};

// A small pool of threads for blocking jobs (Azure CLI runs, Cosmos DB queries). Jobs still
// queued when the pool is destroyed are dropped; running ones are waited for.
class BlockingPool {
 public:
    explicit BlockingPool(std::size_t threads);
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    void submit(std::function<void()> job);

 private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace larkspur::platform::ui

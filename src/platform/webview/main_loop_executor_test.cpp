// Tests of the GLib main-loop executor: posting from any thread, timers, blocking jobs.
#include "platform/webview/main_loop_executor.hpp"

#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace larkspur::platform::webview {
namespace {

using namespace std::chrono_literals;

// Turns the default context without blocking and sleeps 1 ms between turns; false after 10 s.
bool turn_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(MainLoopExecutor, PostedFunctionsRunLaterOnTheLoopThreadInOrder) {
    ui::BlockingPool pool(1);
    const ui::Executor executor = main_loop_executor(pool);
    const auto loop_thread = std::this_thread::get_id();
    std::vector<int> ran;
    std::atomic<bool> off_thread_ran_on_loop{false};
    executor.post([&] { ran.push_back(1); });
    executor.post([&] { ran.push_back(2); });
    // Checked before any iteration, so nothing can have run yet.
    EXPECT_TRUE(ran.empty()) << "post must not run the function at once";
    // The thread is joined before the loop turns, so the third post is queued after the first two.
    std::thread([&] {
        executor.post([&] {
            off_thread_ran_on_loop = std::this_thread::get_id() == loop_thread;
            ran.push_back(3);
        });
    }).join();
    ASSERT_TRUE(turn_until([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(off_thread_ran_on_loop);
}

// Delays are posted out of order; the expected order follows the delays.
TEST(MainLoopExecutor, TimersFireByTheirDelays) {
    ui::BlockingPool pool(1);
    const ui::Executor executor = main_loop_executor(pool);
    std::vector<int> fired;
    executor.post_after(60ms, [&] { fired.push_back(60); });
    executor.post_after(10ms, [&] { fired.push_back(10); });
    // post_after clamps a negative delay to zero, so this one fires first.
    executor.post_after(-5ms, [&] { fired.push_back(0); });
    ASSERT_TRUE(turn_until([&] { return fired.size() == 3; }));
    EXPECT_EQ(fired, (std::vector<int>{0, 10, 60}));
}

TEST(MainLoopExecutor, BlockingWorkRunsOffTheLoopAndItsCompletionOnIt) {
    // Two pool threads, so the throwing job does not have to wait for the first one.
    ui::BlockingPool pool(2);
    const ui::Executor executor = main_loop_executor(pool);
    const auto loop_thread = std::this_thread::get_id();
    std::thread::id work_thread;
    std::thread::id done_thread;
    bool done = false;
    executor.run_blocking([&] { work_thread = std::this_thread::get_id(); },
                          [&] {
                              done_thread = std::this_thread::get_id();
                              done = true;
                          });
    bool after_throw = false;
    // The executor swallows the exception and still posts the completion, so `after_throw` becomes
    // true.
    executor.run_blocking([] { throw std::runtime_error("job failed"); }, [&] { after_throw = true; });
    ASSERT_TRUE(turn_until([&] { return done && after_throw; }));
    // The work ran on a pool thread and its completion ran back on the loop thread.
    EXPECT_NE(work_thread, loop_thread);
    EXPECT_EQ(done_thread, loop_thread);
}

}  // namespace
}  // namespace larkspur::platform::webview

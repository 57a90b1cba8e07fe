// Background tasks: C++20 coroutines spawned through a component's Scope and owned by it, with
// the two things a task waits for: a timer (sleep) and a job on the blocking pool (blocking).
#pragma once

#include <chrono>
#include <coroutine>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace larkspur::platform::ui {

namespace detail {
class TaskState;
class Runtime;
}  // namespace detail

// The return type of a task coroutine:
//   ui::Task wait_and_clear(ui::Signal<bool> copied) { co_await ui::sleep(1400ms); copied.set(false); }
// A task does nothing until spawned. Each step between two suspensions runs as one batch on
// the UI executor. Take arguments by value (or the Scope by reference, which outlives its
// tasks); a capturing lambda coroutine would outlive its captures.
class Task {
 public:
    struct promise_type {
        detail::TaskState* state = nullptr;

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        [[noreturn]] void unhandled_exception() noexcept;
    };

    Task(Task&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Task& operator=(Task&& other) noexcept;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task();

    std::coroutine_handle<promise_type> release() { return std::exchange(m_handle, {}); }

 private:
    explicit Task(std::coroutine_handle<promise_type> handle) : m_handle(handle) {}
    std::coroutine_handle<promise_type> m_handle;
};

namespace detail {

// A spawned task: its coroutine frame, owned here and destroyed with the owning component.
// Timers and jobs keep only weak references, so a dropped task is never resumed.
class TaskState : public std::enable_shared_from_this<TaskState> {
 public:
    TaskState(std::coroutine_handle<Task::promise_type> handle, std::weak_ptr<Runtime> runtime);
    ~TaskState();
    TaskState(const TaskState&) = delete;
    TaskState& operator=(const TaskState&) = delete;

    void start();
    void resume_after(std::chrono::milliseconds delay);
    void resume_after_job(std::function<void()> work);
    bool finished() const { return !m_handle; }

 private:
    void resume();
    static std::function<void()> resumer(const std::shared_ptr<TaskState>& state);

    std::coroutine_handle<Task::promise_type> m_handle;
    std::weak_ptr<Runtime> m_runtime;
};

}  // namespace detail

// Why a blocking job gave no result: the text of what it threw.
struct JobFailure {
    std::string message{};
    bool operator==(const JobFailure&) const = default;
};

template <class T>
using JobResult = std::expected<T, JobFailure>;

namespace detail {

// What awaiting a job whose function returns R gives: JobResult<R>, except that a function
// that already reports failures as text gives its own expected, with a job failure as one more
// error text, so that a task unwraps one level, not two.
template <class R>
struct Awaited {
    using type = JobResult<R>;
    static type failed(std::string message) { return std::unexpected(JobFailure{std::move(message)}); }
};

template <class T>
struct Awaited<std::expected<T, std::string>> {
    using type = std::expected<T, std::string>;
    static type failed(std::string message) { return std::unexpected(std::move(message)); }
};

}  // namespace detail

// What `co_await blocking(fn)` gives when fn returns R.
template <class R>
using BlockingResult = typename detail::Awaited<R>::type;

struct SleepAwaitable {
    std::chrono::milliseconds delay;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Task::promise_type> task) const {
        task.promise().state->resume_after(delay);
    }
    void await_resume() const noexcept {}
};

// co_await sleep(350ms): resumes on the UI executor once the delay has passed.
inline SleepAwaitable sleep(std::chrono::milliseconds delay) { return SleepAwaitable{delay}; }

namespace detail {
std::string describe_exception(std::exception_ptr thrown);
}

// A blocking job waiting to be awaited. It must be named before it is awaited:
//   auto job = blocking([text] { return work(text); });
//   BlockingResult<R> result = co_await job;
// g++ 12 miscompiles a capturing lambda that is a temporary inside a co_await operand (its
// captures are destroyed twice), so awaiting the temporary `co_await blocking(...)` is refused
// at compile time.
template <class F>
class BlockingAwaitable {
 public:
    using Result = std::invoke_result_t<F&>;
    using Awaited = BlockingResult<Result>;

    explicit BlockingAwaitable(F work) : m_work(std::move(work)) {}

    class Awaiter {
     public:
        explicit Awaiter(BlockingAwaitable& job) : m_job(&job) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<Task::promise_type> task) { m_job->start(task); }
        Awaited await_resume() { return std::move(**m_job->m_slot); }

     private:
        BlockingAwaitable* m_job;
    };

    Awaiter operator co_await() & { return Awaiter(*this); }
    Awaiter operator co_await() && = delete;

 private:
    void start(std::coroutine_handle<Task::promise_type> task) {
        // The slot is shared with the job: the task may be dropped while the job still runs.
        task.promise().state->resume_after_job([slot = m_slot, work = std::move(m_work)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    work();
                    slot->emplace();
                } else {
                    slot->emplace(work());
                }
            } catch (...) {
                slot->emplace(detail::Awaited<Result>::failed(detail::describe_exception(std::current_exception())));
            }
        });
    }

    F m_work;
    std::shared_ptr<std::optional<Awaited>> m_slot = std::make_shared<std::optional<Awaited>>();
};

// blocking(fn), named and then awaited: runs fn on the blocking pool and resumes on the UI executor with
// JobResult<R>: fn's result, or a JobFailure when fn threw. A fn returning std::expected<T,
// std::string> gives that expected, its error being fn's or the failure's text. fn must not
// touch UI state.
template <class F>
BlockingAwaitable<std::decay_t<F>> blocking(F&& work) {
    return BlockingAwaitable<std::decay_t<F>>(std::forward<F>(work));
}

}  // namespace larkspur::platform::ui

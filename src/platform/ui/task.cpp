// Task frames, their resumption on the UI executor, and the failure text of a blocking job.
#include "platform/ui/task.hpp"

#include <cstdio>

#include "platform/ui/reactive.hpp"

namespace larkspur::platform::ui {

void Task::promise_type::unhandled_exception() noexcept {
    // Screens report failures through their state; an exception escaping a task is a bug.
    const std::string what = detail::describe_exception(std::current_exception());
    std::fprintf(stderr, "larkspur: an exception escaped a UI task: %s\n", what.c_str());
    std::abort();
}

Task& Task::operator=(Task&& other) noexcept {
    if (this != &other) {
        if (m_handle) m_handle.destroy();
        m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
}

Task::~Task() {
    if (m_handle) m_handle.destroy();
}

namespace detail {

std::string describe_exception(std::exception_ptr thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& error) {
        return std::string("blocking job failed: ") + error.what();
    } catch (...) {
        return "blocking job failed";
    }
}

TaskState::TaskState(std::coroutine_handle<Task::promise_type> handle, std::weak_ptr<Runtime> runtime)
    : m_handle(handle), m_runtime(std::move(runtime)) {
    m_handle.promise().state = this;
}

TaskState::~TaskState() {
    if (m_handle) m_handle.destroy();
}

std::function<void()> TaskState::resumer(const std::shared_ptr<TaskState>& state) {
    return [weak = std::weak_ptr<TaskState>(state)] {
        if (auto task = weak.lock()) task->resume();
    };
}

void TaskState::start() {
    if (auto runtime = m_runtime.lock()) runtime->executor().post(resumer(shared_from_this()));
}

void TaskState::resume_after(std::chrono::milliseconds delay) {
    if (auto runtime = m_runtime.lock()) {
        runtime->executor().post_after(delay, resumer(shared_from_this()));
    }
}

void TaskState::resume_after_job(std::function<void()> work) {
    if (auto runtime = m_runtime.lock()) {
        runtime->executor().run_blocking(std::move(work), resumer(shared_from_this()));
    }
}

void TaskState::resume() {
    auto runtime = m_runtime.lock();
    if (!runtime || !m_handle) return;
    // The flush at the end of the batch may drop the owning component, and with it the last
    // owner of this state; keep it alive until the step is over.
    const std::shared_ptr<TaskState> keep = shared_from_this();
    runtime->batch([&] {
        m_handle.resume();
        if (m_handle.done()) {
            m_handle.destroy();
            m_handle = {};
        }
    });
}

}  // namespace detail
}  // namespace larkspur::platform::ui

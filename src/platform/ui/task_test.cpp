// Background tasks on the manual clock: sleeping, blocking jobs, failures, and tasks dropped
// together with their component.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/ui/headless/headless_host.hpp"
#include "platform/ui/ui.hpp"

namespace larkspur::platform::ui {
namespace {

using namespace std::chrono_literals;
using headless::HeadlessHost;

// The Signal is taken by value, so the task holds its own handle to the same state as the
// component's; the set after the sleep marks the render that read it dirty.
Task mark_after(std::chrono::milliseconds delay, Signal<std::string> status, std::string text) {
    co_await sleep(delay);
    status.set(std::move(text));
}

Node sleeper(Scope& scope, const NoProps&) {
    auto status = scope.use_signal<std::string>("waiting");
    // Only the copied status handle goes into the task, so the task does not depend on the
    // render's locals once it is spawned.
    scope.use_hook([&] { scope.spawn(mark_after(350ms, status, "done")); });
    return p()(status.read());
}

inline constexpr Component<NoProps> Sleeper{"test::Sleeper", &sleeper};

// 349ms leaves the 350ms timer pending and the text unchanged; the next 1ms fires it, and now()
// reads exactly 350ms, so advance moves the manual clock by only the amounts given.
TEST(Task, SleepFollowsTheManualClock) {
    HeadlessHost host;
    auto& window = host.open(Sleeper());
    host.advance(349ms);
    EXPECT_EQ(window.text(), "waiting");
    host.advance(1ms);
    EXPECT_EQ(window.text(), "done");
    EXPECT_EQ(host.executor().now(), 350ms);
}

// A task sleeping in a component that is dropped never resumes.
struct ShowProps {
    Signal<bool> shown;
    bool operator==(const ShowProps&) const = default;
};

// Shared by several tests; each one resets it before moving the clock.
int g_resumed = 0;

Task count_after_sleep() {
    co_await sleep(1000ms);
    ++g_resumed;
}

Node counting(Scope& scope, const NoProps&) {
    scope.use_hook([&] { scope.spawn(count_after_sleep()); });
    return span()("counting");
}

inline constexpr Component<NoProps> Counting{"test::Counting", &counting};

Node maybe_counting(Scope&, const ShowProps& props) { return div()(props.shown.read() ? Counting() : nothing()); }

inline constexpr Component<ShowProps> MaybeCounting{"test::MaybeCounting", &maybe_counting};

// At 500ms the task is half way through its 1000ms sleep; hiding the child drops its task, and
// because the timer keeps only a weak reference, 2000ms more resume nothing. Showing it again
// mounts a new instance whose own task needs a full 1000ms, giving exactly one resumption.
TEST(Task, DroppedWithItsComponent) {
    HeadlessHost host;
    Signal<bool> shown(true);
    auto& window = host.open(MaybeCounting({.shown = shown}));
    g_resumed = 0;
    host.advance(500ms);
    shown.set(false);
    // Runs the re-render that drops the child before the clock moves, so the pending timer fires
    // after the task is gone.
    host.run_ready();
    EXPECT_EQ(window.text(), "");
    host.advance(2000ms);
    EXPECT_EQ(g_resumed, 0);

    shown.set(true);
    host.advance(1000ms);
    EXPECT_EQ(g_resumed, 1) << "a fresh instance runs its own task";
}

// Closing the window drops the component and its task before the 1000ms timer is due.
TEST(Task, DroppedWithItsWindow) {
    HeadlessHost host;
    g_resumed = 0;
    host.close(host.open(Counting()));
    host.advance(2000ms);
    EXPECT_EQ(g_resumed, 0);
}

// Blocking jobs: the result arrives on the UI thread; a throwing job gives its failure.
struct JobProps {
    std::thread::id ui_thread;
    bool operator==(const JobProps&) const = default;
};

// The step up to the co_await runs as one batch, so the page shows "running" until the job's
// completion resumes the task.
Task run_job(Signal<std::string> status, bool fail, std::thread::id ui_thread) {
    status.set("running");
    auto job = blocking([fail] {
        if (fail) throw std::runtime_error("boom");
        return 42;
    });
    // For the failing job the error text comes from describe_exception: "blocking job failed: "
    // followed by "boom".
    JobResult<int> result = co_await job;
    // Read after resuming, so it tells on which thread await_resume and the rest of the step ran.
    const char* where = std::this_thread::get_id() == ui_thread ? " on the UI thread" : " elsewhere";
    status.set(result ? std::to_string(*result) + where : result.error().message + where);
}

Node job_runner(Scope& scope, const JobProps& props) {
    auto status = scope.use_signal<std::string>("idle");
    const std::thread::id ui_thread = props.ui_thread;
    // Handlers copy status and the thread id and hold the Scope by reference, which outlives the
    // tasks it spawns.
    return div()(button().cls("ok").on_click(
                     [&scope, status, ui_thread] { scope.spawn(run_job(status, false, ui_thread)); })("ok"),
                 button().cls("fail").on_click(
                     [&scope, status, ui_thread] { scope.spawn(run_job(status, true, ui_thread)); })("fail"),
                 p()(status.read()));
}

inline constexpr Component<JobProps> JobRunner{"test::JobRunner", &job_runner};

// run_ready alone does not deliver the job's completion; run_until_idle waits for the blocking
// pool and then runs the resumption.
TEST(Task, BlockingJobResumesOnTheUiExecutor) {
    HeadlessHost host;
    auto& window = host.open(JobRunner({.ui_thread = std::this_thread::get_id()}));
    window.click(window.by_class("ok"));
    host.run_ready();
    EXPECT_EQ(window.by_tag("p")->text_content(), "running") << "completions wait for run_until_idle";
    host.run_until_idle();
    EXPECT_EQ(window.by_tag("p")->text_content(), "42 on the UI thread");
}

// Traced: "blocking job failed: " + "boom" + " on the UI thread".
TEST(Task, ThrowingJobGivesAFailure) {
    HeadlessHost host;
    auto& window = host.open(JobRunner({.ui_thread = std::this_thread::get_id()}));
    window.click(window.by_class("fail"));
    host.run_until_idle();
    EXPECT_EQ(window.by_tag("p")->text_content(), "blocking job failed: boom on the UI thread");
}

Task append_after_job(Signal<std::string> log, int delay_ms, std::string name) {
    // A void job; awaiting it only waits for the job to finish.
    auto job = blocking([delay_ms] { std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms)); });
    co_await job;
    log.write([&](std::string& text) { text += name; });
}

Node two_jobs(Scope& scope, const NoProps&) {
    auto log = scope.use_signal<std::string>("");
    scope.use_hook([&] {
        // The slow job starts first and sleeps 30ms, the quick one 0ms; the expected "slow quick "
        // means completions are delivered in the order the jobs started, not the order they
        // finished.
        scope.spawn(append_after_job(log, 30, "slow "));
        scope.spawn(append_after_job(log, 0, "quick "));
    });
    return p()(log.read());
}

inline constexpr Component<NoProps> TwoJobs{"test::TwoJobs", &two_jobs};

TEST(Task, JobCompletionsArriveInStartOrder) {
    HeadlessHost host;
    auto& window = host.open(TwoJobs());
    host.run_until_idle();
    EXPECT_EQ(window.text(), "slow quick ");
}

// A job whose closure owns heap memory: awaited by name, its captures live exactly once.
Task measure_text(Signal<std::string> out, std::string text) {
    // Named before being awaited, since co_await on a temporary BlockingAwaitable is deleted.
    auto job = blocking([text] { return text.size(); });
    const JobResult<std::size_t> size = co_await job;
    out.set(size ? std::to_string(*size) : size.error().message);
}

Node text_measurer(Scope& scope, const NoProps&) {
    auto out = scope.use_signal<std::string>("");
    // A 100-character string, so the expected output is "100".
    scope.use_hook([&] { scope.spawn(measure_text(out, std::string(100, 'x'))); });
    return p()(out.read());
}

inline constexpr Component<NoProps> TextMeasurer{"test::TextMeasurer", &text_measurer};

// True only when operator co_await can be called on the given value category: false for the rvalue
// job, true for an lvalue reference to it.
template <class T>
concept AwaitableAsTemporary = requires(T&& job) {
    std::forward<T>(job).operator co_await();
};
using SizeJob = decltype(blocking([text = std::string()] { return text.size(); }));
static_assert(!AwaitableAsTemporary<SizeJob>, "a temporary job must not be awaitable");
static_assert(AwaitableAsTemporary<SizeJob&>);

TEST(Task, NamedJobKeepsItsCapturesIntact) {
    HeadlessHost host;
    auto& window = host.open(TextMeasurer());
    host.run_until_idle();
    EXPECT_EQ(window.text(), "100");
}

// A component dropped while its job runs: the job finishes, the task does not resume.
std::atomic<int> g_jobs_done = 0;

Task job_then_count() {
    auto job = blocking([] {
        std::this_thread::sleep_for(10ms);
        ++g_jobs_done;
    });
    co_await job;
    ++g_resumed;
}

Node job_counting(Scope& scope, const NoProps&) {
    scope.use_hook([&] { scope.spawn(job_then_count()); });
    return span()("job");
}

inline constexpr Component<NoProps> JobCounting{"test::JobCounting", &job_counting};

Node maybe_job(Scope&, const ShowProps& props) { return div()(props.shown.read() ? JobCounting() : nothing()); }

inline constexpr Component<ShowProps> MaybeJob{"test::MaybeJob", &maybe_job};

// run_ready runs the task's first step, which hands the job to the pool; hiding the child then
// drops the task. run_until_idle lets the job finish, so g_jobs_done is 1, but its resumer finds
// the task state gone and g_resumed stays 0.
TEST(Task, DroppedWhileItsJobRuns) {
    HeadlessHost host;
    Signal<bool> shown(true);
    host.open(MaybeJob({.shown = shown}));
    g_resumed = 0;
    g_jobs_done = 0;
    host.run_ready();  // the task starts its job
    shown.set(false);
    host.run_until_idle();
    EXPECT_EQ(g_jobs_done, 1);
    EXPECT_EQ(g_resumed, 0);
}

}  // namespace
}  // namespace larkspur::platform::ui

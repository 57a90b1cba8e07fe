// Background work as screens run it: a blocking job of a function that reports failures as
// text gives one level of expected, and an Action writes the value or the error and then
// clears its pending flag.
#include <gtest/gtest.h>

#include <expected>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "platform/ui/headless/headless_host.hpp"
#include "platform/ui/ui.hpp"

namespace larkspur::platform::ui {
namespace {

using headless::HeadlessHost;

static_assert(std::is_same_v<BlockingResult<std::expected<int, std::string>>, std::expected<int, std::string>>);
static_assert(std::is_same_v<BlockingResult<int>, JobResult<int>>);

enum class Work { Gives, Refuses, Throws };

std::expected<int, std::string> reported(Work work) {
    if (work == Work::Throws) throw std::runtime_error("boom");
    if (work == Work::Refuses) return std::unexpected("403 Forbidden");
    return 42;
}

int plain(Work work) {
    if (work != Work::Gives) throw std::runtime_error("boom");
    return 42;
}

struct RunnerProps {
    Work work = Work::Gives;
    bool plain = false;  // the job's function returns a bare int
    bool operator==(const RunnerProps&) const = default;
};

Action<int> shown_action(Signal<bool> pending, Signal<std::string> shown) {
    return {
        .pending = pending,
        .value = [shown](int value) { shown.set("value " + std::to_string(value)); },
        .error = [shown](std::string error) { shown.set("error " + error); },
    };
}

Task run_reported(Work work, Signal<bool> pending, Signal<std::string> shown) {
    auto job = blocking([work] { return reported(work); });
    std::expected<int, std::string> outcome = co_await job;
    shown_action(pending, shown).finish(std::move(outcome));
}

Task run_plain(Work work, Signal<bool> pending, Signal<std::string> shown) {
    auto job = blocking([work] { return plain(work); });
    JobResult<int> outcome = co_await job;
    shown_action(pending, shown).finish(std::move(outcome));
}

Node runner(Scope& cx, const RunnerProps& props) {
    auto pending = cx.use_signal(false);
    auto shown = cx.use_signal<std::string>("");
    return div()(button().on_click([&cx, props, pending, shown] {
        pending.set(true);
        cx.spawn(props.plain ? run_plain(props.work, pending, shown) : run_reported(props.work, pending, shown));
    })("run"),
                 span().cls("pending")(pending.read() ? "pending" : "idle"), span().cls("shown")(shown.read()));
}
inline constexpr Component<RunnerProps> Runner{"test::Runner", &runner};

TEST(Action, WritesTheValueOrTheErrorThenClearsPending) {
    const struct {
        const char* name;
        RunnerProps props;
        const char* shown;
    } cases[] = {
        {"value", {.work = Work::Gives}, "value 42"},
        {"the function's own error", {.work = Work::Refuses}, "error 403 Forbidden"},
        {"the function threw", {.work = Work::Throws}, "error blocking job failed: boom"},
        {"plain value", {.work = Work::Gives, .plain = true}, "value 42"},
        {"plain function threw", {.work = Work::Throws, .plain = true}, "error blocking job failed: boom"},
    };
    for (const auto& c : cases) {
        HeadlessHost host;
        auto& window = host.open(Runner(c.props));
        window.click(window.by_text("run"));
        host.run_ready();
        EXPECT_EQ(window.by_class("pending")->text_content(), "pending") << c.name;
        host.run_until_idle();
        EXPECT_EQ(window.by_class("pending")->text_content(), "idle") << c.name;
        EXPECT_EQ(window.by_class("shown")->text_content(), c.shown) << c.name;
    }
}

TEST(Action, QuietWorkHasNoFlagAndAnErrorWithoutWriterWritesNothing) {
    int values = 0;
    const Action<int> quiet{.value = [&values](int) { ++values; }};
    quiet.finish(std::expected<int, std::string>(std::unexpect, "lost"));
    quiet.finish(JobResult<int>(std::unexpect, JobFailure{"blocking job failed"}));
    EXPECT_EQ(values, 0);
    quiet.finish(std::expected<int, std::string>(7));
    EXPECT_EQ(values, 1);
}

}  // namespace
}  // namespace larkspur::platform::ui

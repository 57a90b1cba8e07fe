// The update check task and the fetch it uses.
#include "main/update_task.hpp"

#include <utility>

#include "main/start_up.hpp"

namespace larkspur {
namespace {

// A quiet action: no flag, and no error to show; only a newer release is written.
platform::ui::Action<std::optional<update_check::UpdateInfo>> update_action(
    platform::ui::Signal<std::optional<update_check::UpdateInfo>> update_info) {
    return {.value = [update_info](std::optional<update_check::UpdateInfo> newer) {
        if (newer) update_info.set(std::move(newer));
    }};
}

FetchUpdate& current_fetch() {
    static FetchUpdate fetch = [] { return update_check::fetch_update(); };
    return fetch;
}

}  // namespace

void set_update_fetch(FetchUpdate fetch) { current_fetch() = std::move(fetch); }

FetchUpdate update_fetch() { return current_fetch(); }

platform::ui::Task check_for_update(platform::ui::Signal<std::optional<update_check::UpdateInfo>> update_info,
                                    FetchUpdate fetch) {
    co_await platform::ui::sleep(kUpdateCheckDelay);
    // Any value turns the check off, the empty one included.
    if (text_variable(kDisableUpdateCheckVariable)) co_return;
    auto fetch_job = platform::ui::blocking(std::move(fetch));
    auto found = co_await fetch_job;
    update_action(update_info).finish(std::move(found));
}

}  // namespace larkspur

// The update check task and the fetch it uses.
#include "main/update_task.hpp"

#include <utility>

#include "main/start_up.hpp"

namespace larkspur {
namespace {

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
    if (!found || !*found) co_return;
    update_info.set(std::move(**found));
}

}  // namespace larkspur

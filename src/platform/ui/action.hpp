// Action: how a screen takes in the outcome of one piece of background work. The screen sets
// the action's pending flag where it starts the work, runs the work as a blocking job in a
// task, and hands what the job gave to finish(), which writes the value or the error and then
// clears the flag:
//
//   ui::Task scan_task(std::string endpoint, ScanValues scan) {
//     auto job = ui::blocking([endpoint] { return scan_account(endpoint); });
//     auto scanned = co_await job;
//     scan_action(scan).finish(std::move(scanned));
//   }
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/ui/signal.hpp"
#include "platform/ui/task.hpp"

namespace larkspur::platform::ui {

template <class T>
struct Action {
    std::optional<Signal<bool>> pending{};     // true while the work runs; none for quiet work
    std::function<void(T)> value{};            // writes what the work gave
    std::function<void(std::string)> error{};  // writes why it gave nothing; empty: nothing to write

    // The value or the error, whichever there is, then pending := false: one step of writes.
    void finish(std::expected<T, std::string> outcome) const {
        if (outcome) {
            if (value) value(std::move(*outcome));
        } else if (error) {
            error(std::move(outcome.error()));
        }
        if (pending) pending->set(false);
    }

    // A job whose function returned a plain T: its failure's text is the error.
    void finish(JobResult<T> outcome) const {
        if (outcome) {
            finish(std::expected<T, std::string>(std::move(*outcome)));
        } else {
            finish(std::expected<T, std::string>(std::unexpect, std::move(outcome.error().message)));
        }
    }
};

}  // namespace larkspur::platform::ui

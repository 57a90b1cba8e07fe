// Test support for the trace view: small traces, and a holder component whose props the test
// changes, with callbacks that record what the view reports and keep their identity.
#pragma once

#include "platform/ui/headless/headless_host.hpp"
#include "screens/trace_view/trace_view.hpp"
#include "services/trace/time.hpp"
#include "test_support/props_holder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspur::screens::trace_view::testing {

using services::local_store::ErrorRule;
using services::trace::Fact;
using services::trace::Json;
using services::trace::Lane;
using services::trace::LaneState;
using services::trace::TimeRange;
using services::trace::TraceEvent;
using services::trace::TraceResult;
using services::trace::ValueMatch;

inline constexpr std::int64_t kT0 = 1'700'000'000'000;  // 11-14 22:13:20.000

inline TraceEvent timed_event(std::string id, std::optional<std::int64_t> time, std::string label,
                              std::vector<Fact> facts = {}, Json doc = Json::object()) {
    return {.time = time,
            .id = std::move(id),
            .label = std::move(label),
            .time_text = time ? services::trace::event_time_text(*time) : std::string(),
            .facts = std::move(facts),
            .doc = std::move(doc)};
}

inline Lane lane(std::string name, LaneState state, std::vector<TraceEvent> events = {},
                 std::optional<std::string> field = std::nullopt, std::optional<std::string> error = std::nullopt) {
    return {.name = std::move(name),
            .events = std::move(events),
            .field = std::move(field),
            .error = std::move(error),
            .state = state};
}

// Holds the view's props in a state value, so a test can hand it new props as Home would.
inline constexpr auto& Holder = test_support::PropsHolder<TraceView>::component;

// Mounts a TraceView under a holder. Clicking a block toggles the selection as the Home screen
// does; the picked values and chosen rows fields are recorded.
class TraceViewTest : public ::testing::Test {
 protected:
    ui::headless::HeadlessWindow& open(TraceResult result, std::vector<ErrorRule> rules = {},
                                       std::vector<RowsOption> rows_options = {}, std::string rows_field = {}) {
        m_view.set(TraceViewProps{.result = std::move(result),
                                  .rules = std::move(rules),
                                  .rows_field = std::move(rows_field),
                                  .rows_options = std::move(rows_options),
                                  .on_rows = m_on_rows,
                                  .on_select = m_on_select,
                                  .on_pick = m_on_pick});
        m_window = &m_host.open(Holder({.props = m_view}));
        return *m_window;
    }

    // Changes the view's props as the Home screen would, and lets the window catch up.
    template <class Change>
    void change(Change&& change_props) {
        m_view.write(change_props);
        m_host.run_ready();
    }

    ui::headless::HeadlessWindow& window() { return *m_window; }
    const TraceViewProps& props() const { return m_view.peek(); }

    std::vector<std::string> selects;
    std::vector<std::string> picks;
    std::vector<std::string> rows_chosen;

 private:
    ui::headless::HeadlessHost m_host;
    ui::Signal<TraceViewProps> m_view{TraceViewProps{}};
    ui::headless::HeadlessWindow* m_window = nullptr;
    ui::Callback<std::string> m_on_rows = [this](std::string field) { rows_chosen.push_back(std::move(field)); };
    ui::Callback<std::string> m_on_pick = [this](std::string value) { picks.push_back(std::move(value)); };
    ui::Callback<std::string> m_on_select = [this](std::string id) {
        selects.push_back(id);
        m_view.write([&](TraceViewProps& view) {
            if (view.selected == id) {
                view.selected.reset();
            } else {
                view.selected = id;
            }
        });
    };
};

}  // namespace larkspur::screens::trace_view::testing

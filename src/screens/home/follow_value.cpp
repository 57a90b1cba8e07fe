// The follow panel: the value input with its suggestions, the follow button and the recent chips.
#include "screens/home/follow_value.hpp"

#include "platform/text/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace larkspur::screens::home {
namespace {

namespace text = platform::text;
using services::local_store::Entry;

constexpr std::size_t kLongestShownValue = 20;
constexpr std::size_t kShownHead = 10;
constexpr std::size_t kShownTail = 6;

ui::Node suggestion_rows(const std::vector<std::string>& suggestions, ui::Signal<std::string> input_text,
                         const ui::Callback<std::string>& on_follow) {
    std::vector<ui::Node> rows;
    rows.reserve(suggestions.size());
    for (const std::string& suggestion : suggestions) {
        rows.push_back(ui::button().cls("suggest-row").on_click([input_text, on_follow, suggestion] {
            input_text.set(suggestion);
            on_follow(suggestion);
        })(text::shown_text(suggestion)));
    }
    return ui::div().cls("suggest-list")(std::move(rows));
}

ui::Node suggestion_area(const FollowValueProps& props, bool exact, ui::Signal<std::string> input_text) {
    if (exact) return ui::nothing();
    if (props.suggestions.empty()) {
        if (!props.searching) return ui::nothing();
        return ui::div().cls("suggest-list")(ui::div().cls("suggest-empty")("searching\u2026"));
    }
    return suggestion_rows(props.suggestions, input_text, props.on_follow);
}

ui::Node recent_row(const FollowValueProps& props, ui::Signal<std::string> input_text) {
    if (props.recent.empty()) return ui::nothing();
    std::vector<ui::Node> chips;
    chips.reserve(props.recent.size());
    for (const Entry& entry : props.recent) {
        chips.push_back(ui::button()
                            .cls("recent-chip")
                            .title(fmt::format("{}\ntraced on {}", text::shown_text(entry.value), entry.key))
                            .disabled(props.tracing)
                            .on_click([input_text, on_follow = props.on_follow, value = entry.value] {
                                input_text.set(value);
                                on_follow(value);
                            })(shorten_value(entry.value)));
    }
    return ui::div().cls("recent-row")(
        ui::span().cls("recent-label")("Recent"), std::move(chips), ui::div().cls("spacer"),
        ui::button().cls("recent-clear").title("Forget these values").on_click([on_clear = props.on_clear] {
            on_clear();
        })("clear"));
}

// Follows the input's current text, trimmed, unless nothing is left of it.
void follow_typed(const ui::Signal<std::string>& input_text, const ui::Callback<std::string>& on_follow) {
    std::string value = text::trim(input_text.peek());
    if (!value.empty()) on_follow(std::move(value));
}

}  // namespace

std::string shorten_value(std::string_view value) {
    const std::size_t count = text::scalar_count(value);
    if (count <= kLongestShownValue) return std::string(value);
    const std::size_t tail_start = text::first_scalars(value, count - kShownTail).size();
    return fmt::format("{}\u2026{}", text::first_scalars(value, kShownHead), value.substr(tail_start));
}

ui::Node render_follow_value(ui::Scope& cx, const FollowValueProps& props) {
    auto input_text =
        cx.use_signal_with([&props] { return props.recent.empty() ? std::string() : props.recent.front().value; });

    const std::string trimmed = text::trim(input_text.read());
    const bool can_follow = !trimmed.empty() && !props.tracing;
    const bool exact =
        std::find(props.suggestions.begin(), props.suggestions.end(), trimmed) != props.suggestions.end();

    return ui::div().cls("panel follow-panel")(
        ui::div().cls("follow-row")(
            ui::div().cls("az-field")(
                ui::label()(fmt::format("Follow one value of {}", props.key_name)),
                ui::input()
                    .attr("type", "text")
                    .attr("placeholder", "paste a value, or type part of one\u2026")
                    .value(input_text.peek())
                    .on_input([input_text, on_input = props.on_input](const ui::Event& event) {
                        input_text.set(event.value);
                        on_input(event.value);
                    })
                    .on_keydown([input_text, on_follow = props.on_follow, can_follow](const ui::Event& event) {
                        if (event.key == "Enter" && can_follow) follow_typed(input_text, on_follow);
                    }),
                suggestion_area(props, exact, input_text)),
            ui::button().cls("btn-primary").disabled(!can_follow).on_click([input_text, on_follow = props.on_follow] {
                follow_typed(input_text, on_follow);
            })(props.tracing ? "Following..." : "Follow \u2192")),
        recent_row(props, input_text));
}

}  // namespace larkspur::screens::home

// The callbacks Home hands its children: each writes Home's state values, or follows a value.
#include "screens/home/home_follow.hpp"
#include "screens/home/home_state.hpp"
#include "services/local_store/store.hpp"

#include <utility>

namespace larkspur::screens::home {

namespace local_store = services::local_store;

namespace {

// A callback that sets the text state value.
ui::Callback<std::string> setter(const ui::Signal<std::string>& value) {
    return [value](std::string text) { value.set(std::move(text)); };
}

}  // namespace

HomeCallbacks home_callbacks(ui::Scope& cx, const std::string& endpoint, const HomeState& home) {
    const ui::Callback<std::string> rows_chosen = setter(home.selections.rows_field);
    const ui::Callback<std::string> follow = [&cx, context = follow_context(home, endpoint)](std::string value) {
        start_follow(cx, context, std::move(value));
    };
    return HomeCallbacks{
        .key_chosen = setter(home.selections.key_field),
        .order_chosen = setter(home.selections.order_field),
        .label_chosen = setter(home.selections.label_field),
        .rows_chosen = rows_chosen,
        .input_changed = setter(home.suggest.follow_input),
        .follow = follow,
        .block_selected =
            [selected = home.follow.selected_event](std::string id) {
                if (selected.peek() == id) {
                    selected.set(std::nullopt);
                } else {
                    selected.set(std::move(id));
                }
            },
        .close_document = [selected = home.follow.selected_event] { selected.set(std::nullopt); },
        .clear_recent = [endpoint,
                         recent = home.follow.recent] { recent.set(local_store::clear_recent_values(endpoint)); },
        .rules_changed =
            [endpoint, rules = home.rules](std::vector<ErrorRule> changed) {
                local_store::set_error_rules(endpoint, changed);
                rules.set(std::move(changed));
            },
    };
}

}  // namespace larkspur::screens::home

// suggest_effect and suggest_values_task.
#include "screens/home/home_suggest.hpp"

#include "platform/text/text.hpp"
#include "services/trace/suggest.hpp"

namespace larkspur::screens::home {

namespace text = platform::text;

namespace {

// What a search still wanted publishes: its values (none when the job died), then
// searching := false.
ui::Action<std::vector<std::string>> suggest_action(const SuggestValues& suggest) {
    return {
        .pending = suggest.searching,
        .value = [suggestions =
                      suggest.suggestions](std::vector<std::string> found) { suggestions.set(std::move(found)); },
        .error = [suggestions = suggest.suggestions](std::string) { suggestions.set({}); },
    };
}

}  // namespace

void suggest_effect(ui::Scope& cx, const std::string& endpoint, const SuggestValues& suggest,
                    const ui::Memo<LinkDiscovery>& analysis, const ui::Signal<std::string>& key_field) {
    // read() here, unlike the peek() calls below, is what makes this effect rerun on each edit of
    // the input. Trimming lets " abc " and "abc" count as the same search.
    std::string typed = text::trim(suggest.follow_input.read());
    // Below the minimum, the list and the searching flag are cleared at once. A search already
    // spawned for an older input later finds the input changed, so it publishes nothing over this
    // cleared state.
    if (typed.size() < services::trace::kMinSuggestBytes) {
        suggest.suggestions.set({});
        suggest.searching.set(false);
        return;
    }
    const LinkDiscovery& links = analysis.peek();
    const KeyCandidate* key = chosen_key(links, key_field.peek());
    // With no chosen key, nothing is searched, and both the list and the searching flag keep
    // whatever they held.
    if (key == nullptr) return;
    suggest.searching.set(true);
    // Every argument is taken by value, so the task owns its own copies after this call returns.
    cx.spawn(suggest_values_task(std::move(typed), endpoint, links.containers, *key, suggest));
}

ui::Task suggest_values_task(std::string typed, std::string endpoint, std::vector<std::string> containers,
                             KeyCandidate key, SuggestValues suggest) {
    co_await ui::sleep(kSuggestDelay);
    // This is the debounce: only the task whose text is still in the input after kSuggestDelay
    // goes on. An earlier task returns here without touching the searching flag, so the flag stays
    // true until the later task publishes.
    if (text::trim(suggest.follow_input.peek()) != typed) co_return;
    // The closure captures by value, so the blocking job holds no references into the coroutine
    // frame.
    auto suggest_job = ui::blocking([endpoint, containers, key, typed] {
        return services::trace::suggest_values(endpoint, containers, key, typed);
    });
    auto found = co_await suggest_job;
    // This is checked again because the input may change while the query runs.
    if (text::trim(suggest.follow_input.peek()) != typed) co_return;
    suggest_action(suggest).finish(std::move(found));
}

}  // namespace larkspur::screens::home

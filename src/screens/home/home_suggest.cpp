// suggest_effect and suggest_values_task.
#include "screens/home/home_suggest.hpp"

#include "platform/text/text.hpp"
#include "services/trace/suggest.hpp"

namespace larkspur::screens::home {

namespace text = platform::text;

void suggest_effect(ui::Scope& cx, const std::string& endpoint, const SuggestValues& suggest,
                    const ui::Memo<LinkDiscovery>& analysis, const ui::Signal<std::string>& key_field) {
    std::string typed = text::trim(suggest.follow_input.read());
    if (typed.size() < services::trace::kMinSuggestBytes) {
        suggest.suggestions.set({});
        suggest.searching.set(false);
        return;
    }
    const LinkDiscovery& links = analysis.peek();
    const KeyCandidate* key = chosen_key(links, key_field.peek());
    if (key == nullptr) return;
    suggest.searching.set(true);
    cx.spawn(suggest_values_task(std::move(typed), endpoint, links.containers, *key, suggest));
}

ui::Task suggest_values_task(std::string typed, std::string endpoint, std::vector<std::string> containers,
                             KeyCandidate key, SuggestValues suggest) {
    co_await ui::sleep(kSuggestDelay);
    if (text::trim(suggest.follow_input.peek()) != typed) co_return;
    auto suggest_job = ui::blocking([endpoint, containers, key, typed] {
        return services::trace::suggest_values(endpoint, containers, key, typed);
    });
    auto job = co_await suggest_job;
    if (text::trim(suggest.follow_input.peek()) != typed) co_return;
    if (job) {
        suggest.suggestions.set(std::move(*job));
    } else {
        suggest.suggestions.set({});
    }
    suggest.searching.set(false);
}

}  // namespace larkspur::screens::home

// Waits, clicks and typing on the driven page, each with a deadline and polling.
#include "tests/e2e/page.hpp"

#include <algorithm>
#include <thread>

#include "tests/e2e/child_process.hpp"

namespace larkspur::tests::e2e {
namespace {

using namespace std::chrono_literals;
// The pause between polls for every wait in this file; each poll runs at least one script through
// the driver.
constexpr auto kPollEvery = 50ms;

// Finds the element in the page itself: one round trip per poll.
constexpr const char* kFindScript = R"(
const [css, text, exact, enabledOnly] = arguments;
for (const element of document.querySelectorAll(css)) {
  const own = element.textContent.trim();
  if (text !== '' && (exact ? own !== text : !own.includes(text))) continue;
  if (enabledOnly && element.disabled) continue;
  return element;
}
return null;
)";

// These errors mean the page is still changing under the click: the element was replaced, hidden,
// covered or is not there yet. click() tries again on them, and any other error ends the click at
// once.
bool is_retryable(const std::string& error) {
    return error.find("stale element reference") != std::string::npos ||
           error.find("element not interactable") != std::string::npos ||
           error.find("element click intercepted") != std::string::npos ||
           error.find("no such element") != std::string::npos;
}

// Names the sought element in failure messages. For example, describe(".chip", "2 errored") gives
// "\".chip\" holding \"2 errored\"", and an empty text gives the quoted selector alone.
std::string describe(const std::string& css, const std::string& text) {
    return text.empty() ? "\"" + css + "\"" : "\"" + css + "\" holding \"" + text + "\"";
}

}  // namespace

// One look at the page, with no waiting. The text, the match kind and enabled_only go to
// kFindScript as its arguments, so all filtering runs in the browser in one round trip.
std::expected<Element, std::string> Page::find(const std::string& css, const std::string& text, Match match,
                                               bool enabled_only) {
    auto found = m_driver.execute(kFindScript, Json::array({css, text, match == Match::Exact, enabled_only}));
    if (!found) return std::unexpected(found.error());
    // The script answers null when nothing matched; that becomes an error, so callers handle it
    // like a driver failure.
    if (found->is_null()) return std::unexpected(std::string("not there"));
    return element_from(*found);
}

std::expected<Element, std::string> Page::wait_for_element(const std::string& css, const std::string& text, Match match,
                                                           bool enabled_only) {
    // Seeded with an error so that a wait whose predicate never ran still has something to report.
    std::expected<Element, std::string> found = std::unexpected(std::string("not looked for"));
    // The assignment inside the predicate keeps the latest attempt, so on timeout that attempt's
    // error (such as "not there") goes into the message.
    const bool appeared =
        wait_until([&] { return (found = find(css, text, match, enabled_only)).has_value(); }, m_limit, kPollEvery);
    if (appeared) return found;
    return std::unexpected("no " + std::string(enabled_only ? "enabled " : "") + describe(css, text) + " (" +
                           found.error() + ") on the page:\n" + visible_text());
}

std::expected<Element, std::string> Page::wait_for(const std::string& css, const std::string& text, Match match) {
    // wait_for never asks for an enabled element; only click() and type() do.
    return wait_for_element(css, text, match, false);
}

::testing::AssertionResult Page::shows(const std::string& css, const std::string& text, Match match) {
    auto found = wait_for(css, text, match);
    if (found) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << found.error();
}

::testing::AssertionResult Page::wait_gone(const std::string& css, const std::string& text) {
    // Contains matching: any element whose text merely holds `text` keeps the wait going.
    if (wait_until([&] { return !find(css, text, Match::Contains, false).has_value(); }, m_limit, kPollEvery)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << describe(css, text) << " stayed on the page:\n" << visible_text();
}

::testing::AssertionResult Page::click(const std::string& css, const std::string& text, Match match) {
    // `last` holds the latest error for the failure message. `clicked` tells success apart from a
    // non-retryable error, since both end the wait.
    std::string last;
    bool clicked = false;
    const auto settled = [&] {
        // With enabled_only set, a disabled element is skipped like an absent one, so the click
        // waits until the element becomes enabled.
        auto element = find(css, text, match, true);
        if (!element) {
            last = element.error();
            return false;
        }
        auto done = m_driver.click(*element);
        clicked = done.has_value();
        if (!clicked) last = done.error();
        // Returning true on a non-retryable error stops polling early; the check below then fails
        // because `clicked` is false.
        return clicked || !is_retryable(last);
    };
    if (wait_until(settled, m_limit, kPollEvery) && clicked) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cannot click " << describe(css, text) << " (" << last << ") on the page:\n"
                                         << visible_text();
}

::testing::AssertionResult Page::type(const std::string& css, const std::string& keys) {
    // Waits for an enabled field with any text; the keys go to the first match.
    auto element = wait_for_element(css, "", Match::Contains, true);
    if (!element) return ::testing::AssertionFailure() << element.error();
    if (auto done = m_driver.send_keys(*element, keys); !done) {
        return ::testing::AssertionFailure() << "cannot type into \"" << css << "\": " << done.error();
    }
    return ::testing::AssertionSuccess();
}

std::expected<std::vector<std::string>, std::string> Page::texts(const std::string& css) {
    auto answer = m_driver.execute(
        "return [...document.querySelectorAll(arguments[0])].map((element) => element.textContent.trim());",
        Json::array({css}));
    if (!answer) return std::unexpected(answer.error());
    // No waiting here: when nothing matches, the result is an empty vector, not an error.
    return answer->get<std::vector<std::string>>();
}

// The element's own text (textContent), not WebDriver's idea of its visible text, which
// misses the text of some elements that are plainly on screen.
std::expected<std::string, std::string> Page::text(const std::string& css) {
    // Unlike texts(), this waits for the element before reading it.
    auto element = wait_for(css);
    if (!element) return std::unexpected(element.error());
    // The element is passed back as a script argument, so its textContent is read in the page.
    auto answer = m_driver.execute("return arguments[0].textContent.trim();", Json::array({to_json(*element)}));
    if (!answer) return std::unexpected(answer.error());
    return answer->get<std::string>();
}

std::expected<std::string, std::string> Page::chosen_option(const std::string& css) {
    auto element = wait_for(css);
    if (!element) return std::unexpected(element.error());
    auto answer = m_driver.execute(
        "const select = arguments[0];"
        "return select.selectedIndex < 0 ? '' : select.options[select.selectedIndex].textContent.trim();",
        Json::array({to_json(*element)}));
    if (!answer) return std::unexpected(answer.error());
    return answer->get<std::string>();
}

std::expected<std::string, std::string> Page::attribute(const std::string& css, const std::string& name) {
    auto element = wait_for(css);
    if (!element) return std::unexpected(element.error());
    auto value = m_driver.attribute(*element, name);
    if (!value) return std::unexpected(value.error());
    // A value that is not a string, such as the null for a missing attribute, becomes an empty
    // string.
    return value->is_string() ? value->get<std::string>() : std::string();
}

std::expected<Json, std::string> Page::run(const std::string& script, Json arguments) {
    // No wait and no retry; a failing script comes back as the error.
    return m_driver.execute(script, std::move(arguments));
}

std::expected<std::string, std::string> Page::switch_to_new_window(const std::vector<std::string>& known) {
    std::string fresh;
    std::string last;
    const auto appeared = [&] {
        auto handles = m_driver.window_handles();
        if (!handles) {
            last = handles.error();
            return false;
        }
        for (const std::string& handle : *handles) {
            // When several handles are unknown, the last one in the driver's list wins.
            if (std::find(known.begin(), known.end(), handle) == known.end()) fresh = handle;
        }
        return !fresh.empty();
    };
    // `last` holds only an error from listing handles. If listing worked but no new window
    // appeared, the message has no cause after it.
    if (!wait_until(appeared, m_limit, kPollEvery)) return std::unexpected("no new window appeared " + last);
    if (auto switched = m_driver.switch_to_window(fresh); !switched) return std::unexpected(switched.error());
    return fresh;
}

std::string Page::visible_text() {
    // Uses innerText, unlike text(), to give what is rendered. A page with no body yields an empty
    // string.
    auto answer = m_driver.execute("return document.body ? document.body.innerText : '';");
    // Never fails: a read error becomes part of the returned string, because this text only ever
    // goes into failure messages.
    if (!answer || !answer->is_string()) return "<page unreadable: " + (answer ? answer->dump() : answer.error()) + ">";
    std::string text = answer->get<std::string>();
    // The cap counts bytes of the std::string, not characters.
    constexpr std::size_t kShown = 3000;
    if (text.size() > kShown) text = text.substr(0, kShown) + "…";
    return text;
}

}  // namespace larkspur::tests::e2e

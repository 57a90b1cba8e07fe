// What the end-to-end tests do to and read from the program's page: waits for elements and
// texts with a deadline, clicks and typing through WebDriver (real input events), and messages
// that show what the page held when a wait ran out.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include "tests/e2e/webdriver.hpp"

namespace larkspur::tests::e2e {

enum class Match {
    Contains,  // the element's text contains the text
    Exact,     // its trimmed text is the text
};

class Page {
 public:
    explicit Page(WebDriver& driver, std::chrono::milliseconds limit = std::chrono::seconds(60))
        : m_driver(driver), m_limit(limit) {}

    // The first element matching `css` whose text holds `text` (any text when empty), once
    // there is one.
    [[nodiscard]] std::expected<Element, std::string> wait_for(const std::string& css, const std::string& text = "",
                                                               Match match = Match::Contains);
    // wait_for() as an assertion, whose failure shows what the page held.
    [[nodiscard]] ::testing::AssertionResult shows(const std::string& css, const std::string& text = "",
                                                   Match match = Match::Contains);
    // Whether such an element is there now.
    [[nodiscard]] bool has(const std::string& css, const std::string& text = "", Match match = Match::Contains) {
        return find(css, text, match, false).has_value();
    }
    // Until no element matching `css` holds `text`.
    [[nodiscard]] ::testing::AssertionResult wait_gone(const std::string& css, const std::string& text = "");
    // Waits for an enabled element as wait_for() does, and clicks it.
    [[nodiscard]] ::testing::AssertionResult click(const std::string& css, const std::string& text = "",
                                                   Match match = Match::Contains);
    // Types `keys` into the first element matching `css` (WebDriver key codes allowed).
    [[nodiscard]] ::testing::AssertionResult type(const std::string& css, const std::string& keys);

    // The text of every element matching `css`, trimmed, in document order.
    [[nodiscard]] std::expected<std::vector<std::string>, std::string> texts(const std::string& css);
    // The trimmed text of the first element matching `css`, once there is one.
    [[nodiscard]] std::expected<std::string, std::string> text(const std::string& css);
    // The text of the option chosen in the first select matching `css`, once there is one.
    [[nodiscard]] std::expected<std::string, std::string> chosen_option(const std::string& css);
    // The attribute of the first element matching `css`; empty when it has none.
    [[nodiscard]] std::expected<std::string, std::string> attribute(const std::string& css, const std::string& name);
    [[nodiscard]] std::expected<Json, std::string> run(const std::string& script, Json arguments = Json::array());

    // Until the session holds a window that is not among `known`; then switches to it and
    // gives its handle.
    [[nodiscard]] std::expected<std::string, std::string> switch_to_new_window(const std::vector<std::string>& known);

    // The page's visible text, shortened, for failure messages.
    [[nodiscard]] std::string visible_text();

    [[nodiscard]] WebDriver& driver() { return m_driver; }
    [[nodiscard]] std::chrono::milliseconds limit() const { return m_limit; }

 private:
    std::expected<Element, std::string> find(const std::string& css, const std::string& text, Match match,
                                             bool enabled_only);
    std::expected<Element, std::string> wait_for_element(const std::string& css, const std::string& text, Match match,
                                                         bool enabled_only);

    WebDriver& m_driver;
    std::chrono::milliseconds m_limit;
};

// The value, or the error in angle brackets: for comparisons whose failure message shows either.
[[nodiscard]] inline std::string or_error(const std::expected<std::string, std::string>& result) {
    return result ? *result : "<" + result.error() + ">";
}
[[nodiscard]] inline std::vector<std::string> or_error(
    const std::expected<std::vector<std::string>, std::string>& result) {
    return result ? *result : std::vector<std::string>{"<" + result.error() + ">"};
}

// WebDriver key codes.
inline const std::string kEnterKey = "\xee\x80\x87";  // U+E007

}  // namespace larkspur::tests::e2e

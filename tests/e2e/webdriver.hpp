// A small client of the W3C WebDriver protocol, as much of it as the end-to-end tests use,
// talking plain HTTP to a WebDriver server on loopback (WebKitWebDriver).
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Client;
}

namespace larkspur::tests::e2e {

using Json = nlohmann::json;

// A web element reference of the session.
struct Element {
    std::string id{};
    bool operator==(const Element&) const = default;
};

// The name the protocol gives element references in JSON.
inline constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";

class WebDriver {
 public:
    explicit WebDriver(int port);
    ~WebDriver();
    WebDriver(const WebDriver&) = delete;
    WebDriver& operator=(const WebDriver&) = delete;

    // Whether the server answers its status request.
    [[nodiscard]] bool reachable();

    // Starts a session whose browser is `binary`, started with `arguments`.
    [[nodiscard]] std::expected<void, std::string> new_session(const std::string& binary,
                                                               const std::vector<std::string>& arguments);
    // Ends the session; the server closes the browser's windows.
    std::expected<void, std::string> delete_session();
    [[nodiscard]] bool has_session() const { return !m_session.empty(); }

    [[nodiscard]] std::expected<Element, std::string> find(const std::string& css);
    [[nodiscard]] std::expected<void, std::string> click(const Element& element);
    [[nodiscard]] std::expected<void, std::string> send_keys(const Element& element, const std::string& text);
    // WebDriver's visible text of the element (which, in WebKit, misses the text of some
    // elements plainly on screen: Page reads textContent instead).
    [[nodiscard]] std::expected<std::string, std::string> text(const Element& element);
    // The attribute's value, or null when the element has none.
    [[nodiscard]] std::expected<Json, std::string> attribute(const Element& element, const std::string& name);
    // Runs `script` as a function body with `arguments`; elements in either travel as
    // references (to_json of an Element).
    [[nodiscard]] std::expected<Json, std::string> execute(const std::string& script, Json arguments = Json::array());

    [[nodiscard]] std::expected<std::vector<std::string>, std::string> window_handles();
    [[nodiscard]] std::expected<std::string, std::string> current_window();
    [[nodiscard]] std::expected<void, std::string> switch_to_window(const std::string& handle);

 private:
    enum class Verb { Get, Post, Delete };
    // The "value" of the answer, or the server's error and message.
    std::expected<Json, std::string> call(Verb verb, const std::string& path, const Json& body = Json::object());
    std::string element_path(const Element& element, const std::string& rest) const;

    std::unique_ptr<httplib::Client> m_http;
    std::string m_session;
};

// An element reference as the protocol writes it, for execute()'s arguments.
[[nodiscard]] Json to_json(const Element& element);
// The element a script returned, if it returned one.
[[nodiscard]] std::expected<Element, std::string> element_from(const Json& value);

}  // namespace larkspur::tests::e2e

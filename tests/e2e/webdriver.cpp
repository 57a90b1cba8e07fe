// The WebDriver commands over cpp-httplib: one request per command, JSON in and out.
#include "tests/e2e/webdriver.hpp"

#include <httplib.h>

namespace larkspur::tests::e2e {
namespace {

// Generous: a command such as a click waits for the page to settle, on a loaded machine.
constexpr std::chrono::seconds kCommandTimeout{90};

}  // namespace

WebDriver::WebDriver(int port) : m_http(std::make_unique<httplib::Client>("127.0.0.1", port)) {
    m_http->set_connection_timeout(std::chrono::seconds(5));
    m_http->set_read_timeout(kCommandTimeout);
    m_http->set_write_timeout(kCommandTimeout);
}

WebDriver::~WebDriver() {
    if (has_session()) (void)delete_session();
}

bool WebDriver::reachable() {
    const auto answer = m_http->Get("/status");
    return answer && answer->status == 200;
}

std::expected<Json, std::string> WebDriver::call(Verb verb, const std::string& path, const Json& body) {
    httplib::Result answer = verb == Verb::Get    ? m_http->Get(path)
                             : verb == Verb::Post ? m_http->Post(path, body.dump(), "application/json")
                                                  : m_http->Delete(path);
    if (!answer) return std::unexpected(path + ": no answer (" + httplib::to_string(answer.error()) + ")");
    const Json reply = Json::parse(answer->body, nullptr, false);
    if (reply.is_discarded() || !reply.is_object() || !reply.contains("value")) {
        return std::unexpected(path + ": HTTP " + std::to_string(answer->status) + " " + answer->body);
    }
    const Json& value = reply["value"];
    if (answer->status != 200) {
        const std::string error = value.is_object() ? value.value("error", "") : "";
        const std::string message = value.is_object() ? value.value("message", "") : "";
        return std::unexpected(path + ": " + error + ": " + message);
    }
    return value;
}

std::expected<void, std::string> WebDriver::new_session(const std::string& binary,
                                                        const std::vector<std::string>& arguments) {
    const Json capabilities = {
        {"capabilities", {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"binary", binary}, {"args", arguments}}}}}}}};
    auto value = call(Verb::Post, "/session", capabilities);
    if (!value) return std::unexpected(value.error());
    if (!value->contains("sessionId")) return std::unexpected("no session id in " + value->dump());
    m_session = (*value)["sessionId"].get<std::string>();
    return {};
}

std::expected<void, std::string> WebDriver::delete_session() {
    if (m_session.empty()) return {};
    auto value = call(Verb::Delete, "/session/" + m_session);
    m_session.clear();
    if (!value) return std::unexpected(value.error());
    return {};
}

std::string WebDriver::element_path(const Element& element, const std::string& rest) const {
    return "/session/" + m_session + "/element/" + element.id + rest;
}

std::expected<Element, std::string> WebDriver::find(const std::string& css) {
    auto value = call(Verb::Post, "/session/" + m_session + "/element", {{"using", "css selector"}, {"value", css}});
    if (!value) return std::unexpected(value.error());
    return element_from(*value);
}

std::expected<void, std::string> WebDriver::click(const Element& element) {
    auto value = call(Verb::Post, element_path(element, "/click"));
    if (!value) return std::unexpected(value.error());
    return {};
}

std::expected<void, std::string> WebDriver::send_keys(const Element& element, const std::string& text) {
    auto value = call(Verb::Post, element_path(element, "/value"), {{"text", text}});
    if (!value) return std::unexpected(value.error());
    return {};
}

std::expected<std::string, std::string> WebDriver::text(const Element& element) {
    auto value = call(Verb::Get, element_path(element, "/text"));
    if (!value) return std::unexpected(value.error());
    if (!value->is_string()) return std::unexpected("text is not a string: " + value->dump());
    return value->get<std::string>();
}

std::expected<Json, std::string> WebDriver::attribute(const Element& element, const std::string& name) {
    return call(Verb::Get, element_path(element, "/attribute/" + name));
}

std::expected<Json, std::string> WebDriver::execute(const std::string& script, Json arguments) {
    return call(Verb::Post, "/session/" + m_session + "/execute/sync",
                {{"script", script}, {"args", std::move(arguments)}});
}

std::expected<std::vector<std::string>, std::string> WebDriver::window_handles() {
    auto value = call(Verb::Get, "/session/" + m_session + "/window/handles");
    if (!value) return std::unexpected(value.error());
    std::vector<std::string> handles;
    for (const Json& handle : *value) handles.push_back(handle.get<std::string>());
    return handles;
}

std::expected<std::string, std::string> WebDriver::current_window() {
    auto value = call(Verb::Get, "/session/" + m_session + "/window");
    if (!value) return std::unexpected(value.error());
    return value->get<std::string>();
}

std::expected<void, std::string> WebDriver::switch_to_window(const std::string& handle) {
    auto value = call(Verb::Post, "/session/" + m_session + "/window", {{"handle", handle}});
    if (!value) return std::unexpected(value.error());
    return {};
}

Json to_json(const Element& element) { return {{kElementKey, element.id}}; }

std::expected<Element, std::string> element_from(const Json& value) {
    if (!value.is_object() || !value.contains(kElementKey)) return std::unexpected("not an element: " + value.dump());
    return Element{.id = value[kElementKey].get<std::string>()};
}

}  // namespace larkspur::tests::e2e

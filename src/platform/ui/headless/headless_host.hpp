// The headless host: windows with in-memory DOMs on a manual executor, for component tests.
//   HeadlessHost host;
//   HeadlessWindow& window = host.open(Welcome());
//   window.click(window.by_text("Connect to Azure"));
//   host.advance(5000ms);
//   EXPECT_EQ(window.by_class("az-status")->text_content(), "...");
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/headless/dom.hpp"
#include "platform/ui/headless/manual_executor.hpp"
#include "platform/ui/node.hpp"
#include "platform/ui/window.hpp"

namespace larkspur::platform::ui::headless {

class HeadlessHost;

class HeadlessWindow {
 public:
    HeadlessWindow(HeadlessHost& host, WindowConfig config);
    HeadlessWindow(const HeadlessWindow&) = delete;
    HeadlessWindow& operator=(const HeadlessWindow&) = delete;

    const WindowConfig& config() const { return m_config; }
    const std::string& title() const { return m_title; }
    const Dom& dom() const { return m_dom; }
    const DomNode& body() const { return m_dom.body(); }
    // The whole page's text.
    std::string text() const { return body().text_content(); }
    const std::vector<std::string>& scripts() const { return m_dom.scripts(); }
    // Every batch of edits this window received, in order, as read from its edit streams.
    const std::vector<EditBatch>& batches() const { return m_batches; }
    Window& window() { return *m_window; }
    // The page the window's tree describes, built fresh (see Window::tree_markup): after any
    // sequence of renders, body().to_markup() equals it.
    std::string tree_markup() const { return m_window->tree_markup(); }

    // Queries over the whole page; see DomNode.
    const DomNode* by_class(std::string_view name) const { return body().by_class(name); }
    std::vector<const DomNode*> all_by_class(std::string_view name) const { return body().all_by_class(name); }
    const DomNode* by_tag(std::string_view tag) const { return body().by_tag(tag); }
    std::vector<const DomNode*> all_by_tag(std::string_view tag) const { return body().all_by_tag(tag); }
    const DomNode* by_text(std::string_view text) const { return body().by_text(text); }
    std::vector<const DomNode*> all_by_text(std::string_view text) const { return body().all_by_text(text); }
    const DomNode* by_attribute(std::string_view name, std::string_view value) const {
        return body().by_attribute(name, value);
    }
    std::vector<const DomNode*> all_by_attribute(std::string_view name, std::string_view value) const {
        return body().all_by_attribute(name, value);
    }

    // Events as the page sends them: to every listening node from the target up to the body,
    // each handled as its own batch. A disabled control gets no event, as in a browser. The
    // target must be in the page (std::logic_error otherwise, naming the event). Tasks the
    // handlers spawn start at the host's next run_ready, run_until_idle or advance.
    void click(const DomNode* target);
    // Sets the target's value, then sends "input" with it.
    void input(const DomNode* target, std::string value);
    void keydown(const DomNode* target, std::string key);
    // Sets the target's value (a select also marks the option with that value selected),
    // then sends "change" with it.
    void change(const DomNode* target, std::string value);

 private:
    friend class HeadlessHost;

    // After every batch: the page built from the edit streams must equal the page the tree
    // describes, built fresh; std::logic_error with both otherwise.
    void check_page() const;
    DomNode& attached(const DomNode* target, std::string_view event);
    void fire(DomNode& target, Event event);

    HeadlessHost& m_host;
    WindowConfig m_config;
    std::string m_title;
    Dom m_dom;
    std::vector<EditBatch> m_batches;
    std::unique_ptr<Window> m_window;
};

class HeadlessHost {
 public:
    explicit HeadlessHost(std::size_t pool_threads = 2);
    ~HeadlessHost();
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    // Mounts `root` in a new window; its first render is in the DOM on return.
    HeadlessWindow& open(Node root, WindowConfig config = {});
    // Every window, the opened ones included, in opening order.
    std::size_t window_count() const { return m_windows.size(); }
    HeadlessWindow& window(std::size_t index) { return *m_windows.at(index); }
    // Closes a window: its tree and all its tasks are dropped.
    void close(HeadlessWindow& window);

    ManualExecutor& executor() { return m_executor; }
    void run_ready() { m_executor.run_ready(); }
    void run_until_idle() { m_executor.run_until_idle(); }
    void advance(std::chrono::milliseconds duration) { m_executor.advance(duration); }

    // The clipboard's text; absent until something was copied.
    std::optional<std::string> clipboard;
    // While true, the clipboard refuses text (set_clipboard reports false).
    bool refuse_clipboard = false;

 private:
    ManualExecutor m_executor;  // first: outlives every window
    std::vector<std::unique_ptr<HeadlessWindow>> m_windows;
};

}  // namespace larkspur::platform::ui::headless

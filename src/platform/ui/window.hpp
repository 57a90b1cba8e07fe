// A mounted window: its component tree, its reactive runtime and the host that shows it.
// The host is a record of functions, so the desktop and the headless host are two values.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/edit.hpp"
#include "platform/ui/element_index.hpp"
#include "platform/ui/edit_stream.hpp"
#include "platform/ui/executor.hpp"
#include "platform/ui/mounted_ptr.hpp"
#include "platform/ui/node.hpp"

namespace larkspur::platform::ui {

namespace detail {
class Runtime;
struct Mounted;
}  // namespace detail

class Scope;

struct WindowConfig {
    std::string title{};
    int width = 800;  // inner size, in logical units
    int height = 600;
    std::string data_folder{};  // where the web view keeps its data; empty: the host's choice
    bool operator==(const WindowConfig&) const = default;
};

// What a window needs from the program showing it. All called on the UI thread.
struct WindowHost {
    // Applies one flush's edit streams and scripts to the page, in order.
    std::function<void(const PageBatch&)> apply_edits{};
    // Opens a further window whose tree has `root` at its root; returns at once.
    std::function<void(WindowConfig config, Node root)> open_window{};
    // Puts plain text on the clipboard; false when the clipboard refused it.
    std::function<bool(const std::string& text)> set_clipboard{};
    std::function<void(const std::string& title)> set_title{};
};

class Window {
 public:
    Window(Executor executor, WindowHost host);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Runs the listener of event.node for event.name, as one batch. Events for nodes that
    // are gone, or without a listener, are ignored. Call on the UI thread.
    void dispatch(const Event& event);

    // Queued with this window's next batch of edits.
    void evaluate_script(std::string script);
    // The page this window's tree describes, written out fresh from the tree; in the form of
    // headless::DomNode::to_markup (attributes and properties by name) or, without properties,
    // as the page's own markup reads in that form. For tests that hold the page to the tree.
    enum class MarkupForm { WithProperties, AttributesOnly };
    [[nodiscard]] std::string tree_markup(MarkupForm form = MarkupForm::WithProperties) const;
    void open_window(WindowConfig config, Node root);
    [[nodiscard]] bool set_clipboard(const std::string& text);
    void set_title(const std::string& title);

 private:
    friend class Scope;
    friend std::unique_ptr<Window> mount_window(Executor, WindowHost, Node);

    void mount(Node root);
    void send_edits();
    void end_stream();

    // The diff (diff.cpp).
    detail::MountedPtr create(Node&& node, detail::Mounted* parent, int depth);
    // The element's inline text becomes its child node, as in the page, and back: a sole text
    // child is kept inline again.
    void lift_text(detail::Mounted& element);
    void inline_text(detail::Mounted& element);
    void create_element(detail::Mounted& mounted, Element&& element, int depth);
    // The node now in the place of `old`: `old` itself, patched, or a fresh node that the
    // caller links in its place (then `old`, removed from the page, is the caller's to free).
    detail::Mounted* patch(detail::Mounted& old, Node&& node, NodeId dom_parent, NodeId anchor, int depth);
    void patch_element(detail::Mounted& mounted, Element&& element, int depth);
    // The element's listeners after a render that gave it `fresh`: the page is asked for events
    // new to it.
    std::vector<Listener> patched_listeners(detail::Mounted& mounted, std::vector<Listener>&& fresh);
    void patch_children(detail::Mounted& owner, std::vector<Node>&& nodes, NodeId dom_parent, NodeId anchor, int depth);
    // Takes a child out of the page and out of its owner, and frees it with its subtree.
    void drop_child(detail::Mounted& owner, detail::Mounted& kid);
    void remove(detail::Mounted& mounted);
    void forget(detail::Mounted& mounted);
    void render_component(Scope& scope, NodeId dom_parent, NodeId anchor);
    void rerender(Scope& scope);
    static void write_markup(std::string& out, const detail::Mounted& mounted, MarkupForm form);
    static NodeId first_dom(const detail::Mounted& mounted);
    static NodeId dom_parent_of(const detail::Mounted& mounted);
    static NodeId next_dom_after(const detail::Mounted& mounted);

    std::shared_ptr<detail::Runtime> m_runtime;
    WindowHost m_host;
    PageBatch m_pending;
    EditStreamWriter m_stream{kBodyNode + 1};
    detail::ElementIndex m_elements;
    detail::ChildListUse m_child_lists;
    std::unique_ptr<detail::MountedPool> m_pool;  // before the root: outlives every node
    detail::MountedPtr m_root;
};

// Renders `root` into a window shown by `host`; the window lives as long as the result.
// The first batch of edits reaches the host before this returns.
std::unique_ptr<Window> mount_window(Executor executor, WindowHost host, Node root);

// `raw` as markup text, as tree_markup and the headless page write it: & < > and " escaped.
void escape_markup_into(std::string& out, std::string_view raw);

}  // namespace larkspur::platform::ui

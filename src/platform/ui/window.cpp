// A mounted window: mounting, event dispatch, the host calls and the hand-over of edits.
#include "platform/ui/window.hpp"

#include <algorithm>
#include <type_traits>

#include "platform/ui/mounted.hpp"
#include "platform/ui/reactive.hpp"

namespace larkspur::platform::ui {

// The runtime is shared so tasks can hold weak references to it.
Window::Window(Executor executor, WindowHost host)
    : m_runtime(std::make_shared<detail::Runtime>(std::move(executor))),
      m_host(std::move(host)),
      m_pool(std::make_unique<detail::MountedPool>()) {
    // Every flush ends by handing the pending edits to the host; `this` is captured raw, so the
    // destructor must clear the callback first.
    m_runtime->set_after_flush([this] { send_edits(); });
}

Window::~Window() {
    // Cleared before any member is torn down, so nothing dropped here can reach send_edits on a
    // half-destroyed window; m_pool is declared before m_root, so it is destroyed after every
    // node.
    m_runtime->set_after_flush(nullptr);
    m_root.reset();
    m_elements.clear();
}

void Window::mount(Node root) {
    // One batch, so the flush at its end sends the whole first page, body placement through close,
    // to the host before mount returns.
    m_runtime->batch([&] {
        m_stream.place(kBodyNode, kNoNode);
        m_root = create(std::move(root), nullptr, 0);
        m_stream.close();
    });
}

void Window::dispatch(const Event& event) {
    const detail::Mounted* found = m_elements.find(event.node);
    if (found == nullptr) return;
    Handler handler;
    // The first listener registered for the event name wins.
    for (const Listener& listener : found->extras.listeners()) {
        if (listener.event == event.name) {
            // Copied out, so it stays valid even if the handler's own batch replaces the element's
            // listeners.
            handler = listener.handler;
            break;
        }
    }
    if (!handler) return;
    m_runtime->batch([&] { handler(event); });
}

void Window::evaluate_script(std::string script) {
    // Edits written before the script are closed off first, so the page applies them before
    // running it.
    end_stream();
    m_pending.push_back({.kind = PagePart::Kind::Script, .text = std::move(script)});
    m_runtime->request_flush();
}

void Window::end_stream() {
    if (m_stream.empty()) return;
    m_pending.push_back({.kind = PagePart::Kind::Edits, .text = m_stream.take()});
}

void Window::open_window(WindowConfig config, Node root) {
    if (m_host.open_window) m_host.open_window(std::move(config), std::move(root));
}

bool Window::set_clipboard(const std::string& text) { return m_host.set_clipboard && m_host.set_clipboard(text); }

void Window::set_title(const std::string& title) {
    if (m_host.set_title) m_host.set_title(title);
}

void Window::send_edits() {
    end_stream();
    // Nothing reaches the host on a flush that produced neither edits nor scripts.
    if (m_pending.empty()) return;
    PageBatch batch;
    // m_pending is empty before the host is called, so parts queued during apply_edits go to the
    // next batch.
    batch.swap(m_pending);
    if (m_host.apply_edits) m_host.apply_edits(batch);
}

// Example: `a<"b"` becomes `a&lt;&quot;b&quot;`.
void escape_markup_into(std::string& out, std::string_view raw) {
    for (char c : raw) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
}

namespace {

// Returns pointers sorted by name without reordering the list itself; the stable sort keeps items
// with equal names in their original order.
template <class List>
auto by_name(const List& list) {
    using T = std::remove_cvref_t<decltype(*list.begin())>;
    std::vector<const T*> sorted;
    for (const T& item : list) sorted.push_back(&item);
    std::stable_sort(sorted.begin(), sorted.end(), [](const T* a, const T* b) { return a->name < b->name; });
    return sorted;
}

}  // namespace

void Window::write_markup(std::string& out, const detail::Mounted& mounted, MarkupForm form) {
    using detail::MountedKind;
    switch (mounted.kind) {
    case MountedKind::Text:
        escape_markup_into(out, mounted.text);
        return;
    case MountedKind::Component:
        // Components and fragments write no tags of their own, only what they contain.
        write_markup(out, *mounted.component->m_output, form);
        return;
    case MountedKind::Fragment:
        for (const detail::Mounted& child : mounted.children()) write_markup(out, child, form);
        return;
    case MountedKind::Element:
        break;
    }
    (out += '<') += mounted.tag;
    for (const Attribute* attribute : by_name(mounted.attributes)) {
        out += ' ';
        out += attribute->name;
        out += "=\"";
        escape_markup_into(out, attribute->value);
        out += '"';
    }
    if (form == MarkupForm::WithProperties) {
        for (const Property* property : by_name(mounted.extras.properties())) {
            // A boolean property is written as a bare `.name` and only when true; a string
            // property only when non-empty, as `.name="text"`.
            if (const bool* on = std::get_if<bool>(&property->value)) {
                if (*on) (out += " .") += property->name;
            } else if (const auto& text = std::get<std::string>(property->value); !text.empty()) {
                ((out += " .") += property->name) += "=\"";
                escape_markup_into(out, text);
                out += '"';
            }
        }
    }
    out += '>';
    // Inline text comes before the child nodes, as it does in the page.
    if (mounted.text_id != kNoNode) escape_markup_into(out, mounted.text);
    for (const detail::Mounted& child : mounted.children()) write_markup(out, child, form);
    ((out += "</") += mounted.tag) += '>';
}

std::string Window::tree_markup(MarkupForm form) const {
    // Always wrapped in body, which is left empty when nothing is mounted.
    std::string out = "<body>";
    if (m_root) write_markup(out, *m_root, form);
    return out + "</body>";
}

std::unique_ptr<Window> mount_window(Executor executor, WindowHost host, Node root) {
    auto window = std::make_unique<Window>(std::move(executor), std::move(host));
    window->mount(std::move(root));
    return window;
}

}  // namespace larkspur::platform::ui

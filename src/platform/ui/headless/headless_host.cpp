// The headless host: window hosts over in-memory DOMs, and events fired as a page fires them.
#include "platform/ui/headless/headless_host.hpp"

#include <iterator>
#include <stdexcept>

#include "platform/ui/edit_stream.hpp"

namespace larkspur::platform::ui::headless {

namespace {

bool is_form_control(const DomNode& node) {
    return node.tag == "button" || node.tag == "input" || node.tag == "select" || node.tag == "textarea" ||
           node.tag == "option";
}

}  // namespace

HeadlessWindow::HeadlessWindow(HeadlessHost& host, WindowConfig config)
    : m_host(host), m_config(std::move(config)), m_title(m_config.title) {}

// Form properties are left out: events change them in the page (a typed value) without the
// tree knowing, as in a browser.
void HeadlessWindow::check_page() const {
    const std::string page = body().to_markup(false);
    const std::string tree = m_window->tree_markup(Window::MarkupForm::AttributesOnly);
    if (page != tree) {
        throw std::logic_error("the page differs from the tree it was built from:\npage: " + page + "\ntree: " + tree);
    }
}

DomNode& HeadlessWindow::attached(const DomNode* target, std::string_view event) {
    DomNode* found = m_dom.live(target);
    const DomNode* top = found;
    while (top != nullptr && top->parent != nullptr) top = top->parent;
    if (found == nullptr || top != &m_dom.body()) {
        throw std::logic_error(std::string(event) + ": the target is not in this window's page");
    }
    return *found;
}

void HeadlessWindow::fire(DomNode& target, Event event) {
    for (const DomNode* control = &target; control != nullptr; control = control->parent) {
        if (is_form_control(*control) && control->disabled()) return;
    }
    // Collect first: a handler may change the page under the walk.
    std::vector<NodeId> listeners;
    for (const DomNode* node = &target; node != nullptr; node = node->parent) {
        if (node->listening.contains(event.name)) listeners.push_back(node->id);
    }
    for (NodeId id : listeners) {
        event.node = id;
        m_window->dispatch(event);
    }
}

void HeadlessWindow::click(const DomNode* target) {
    fire(attached(target, "click"), Event{.node = kNoNode, .name = "click", .value = "", .key = ""});
}

void HeadlessWindow::input(const DomNode* target, std::string value) {
    DomNode& node = attached(target, "input");
    if (node.disabled()) return;
    node.properties["value"] = value;
    fire(node, Event{.node = kNoNode, .name = "input", .value = std::move(value), .key = ""});
}

void HeadlessWindow::keydown(const DomNode* target, std::string key) {
    DomNode& node = attached(target, "keydown");
    fire(node, Event{.node = kNoNode, .name = "keydown", .value = node.value(), .key = std::move(key)});
}

void HeadlessWindow::change(const DomNode* target, std::string value) {
    DomNode& node = attached(target, "change");
    if (node.disabled()) return;
    node.properties["value"] = value;
    if (node.tag == "select") {
        for (const DomNode* option : node.all_by_tag("option")) {
            // As in a page, an option without a value property has its text as value.
            const std::string option_value =
                option->properties.contains("value") ? option->value() : option->text_content();
            m_dom.node(option->id)->properties["selected"] = option_value == value;
        }
    }
    fire(node, Event{.node = kNoNode, .name = "change", .value = std::move(value), .key = ""});
}

HeadlessHost::HeadlessHost(std::size_t pool_threads) : m_executor(pool_threads) {}

HeadlessHost::~HeadlessHost() { m_windows.clear(); }

HeadlessWindow& HeadlessHost::open(Node root, WindowConfig config) {
    m_windows.push_back(std::make_unique<HeadlessWindow>(*this, std::move(config)));
    HeadlessWindow& window = *m_windows.back();
    WindowHost host{
        .apply_edits =
            [&window](const PageBatch& batch) {
                // The page's stream is read as the page reads it, so that every component test
                // goes through it.
                EditBatch edits;
                for (const PagePart& part : batch) {
                    if (part.kind == PagePart::Kind::Script) {
                        edits.push_back(EvaluateScript{part.text});
                        continue;
                    }
                    auto read = read_edit_stream(part.text);
                    if (!read) throw std::logic_error(read.error());
                    std::move(read->begin(), read->end(), std::back_inserter(edits));
                }
                window.m_dom.apply(edits);
                window.m_batches.push_back(std::move(edits));
                // While mounting, the window is not known yet; open() checks its first page.
                if (window.m_window) window.check_page();
            },
        .open_window = [this](WindowConfig next, Node next_root) { open(std::move(next_root), std::move(next)); },
        .set_clipboard =
            [this](const std::string& text) {
                if (refuse_clipboard) return false;
                clipboard = text;
                return true;
            },
        .set_title = [&window](const std::string& title) { window.m_title = title; },
    };
    window.m_window = mount_window(m_executor.executor(), std::move(host), std::move(root));
    window.check_page();
    return window;
}

void HeadlessHost::close(HeadlessWindow& window) {
    std::erase_if(m_windows, [&](const auto& held) { return held.get() == &window; });
}

}  // namespace larkspur::platform::ui::headless

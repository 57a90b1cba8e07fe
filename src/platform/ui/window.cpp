// A mounted window: mounting, event dispatch, the host calls and the hand-over of edits.
#include "platform/ui/window.hpp"

#include "platform/ui/mounted.hpp"
#include "platform/ui/reactive.hpp"

namespace larkspur::platform::ui {

Window::Window(Executor executor, WindowHost host)
    : m_runtime(std::make_shared<detail::Runtime>(std::move(executor))), m_host(std::move(host)) {
  m_runtime->set_after_flush([this] { send_edits(); });
}

Window::~Window() {
  m_runtime->set_after_flush(nullptr);
  m_root.reset();
  m_elements.clear();
}

void Window::mount(Node root) {
  m_runtime->batch([&] {
    m_root = create(std::move(root), nullptr, 0);
    insert(*m_root, kBodyNode, kNoNode);
  });
}

void Window::dispatch(const Event& event) {
  const auto found = m_elements.find(event.node);
  if (found == m_elements.end()) return;
  Handler handler;
  for (const Listener& listener : found->second->listeners) {
    if (listener.event == event.name) {
      handler = listener.handler;
      break;
    }
  }
  if (!handler) return;
  m_runtime->batch([&] { handler(event); });
}

void Window::evaluate_script(std::string script) {
  m_pending.push_back(EvaluateScript{std::move(script)});
  m_runtime->request_flush();
}

void Window::open_window(WindowConfig config, Node root) {
  if (m_host.open_window) m_host.open_window(std::move(config), std::move(root));
}

bool Window::set_clipboard(const std::string& text) {
  return m_host.set_clipboard && m_host.set_clipboard(text);
}

void Window::set_title(const std::string& title) {
  if (m_host.set_title) m_host.set_title(title);
}

void Window::send_edits() {
  if (m_pending.empty()) return;
  EditBatch batch;
  batch.swap(m_pending);
  if (m_host.apply_edits) m_host.apply_edits(batch);
}

std::unique_ptr<Window> mount_window(Executor executor, WindowHost host, Node root) {
  auto window = std::make_unique<Window>(std::move(executor), std::move(host));
  window->mount(std::move(root));
  return window;
}

}  // namespace larkspur::platform::ui

// The token layout of the compact and pretty JSON forms.
#include "platform/json/writer.hpp"

#include "platform/json/json.hpp"

namespace larkspur::platform::json {

void Writer::open(char bracket) {
    m_out.push_back(bracket);
    m_has_items.push_back(false);
}

void Writer::close(char bracket) {
    const bool had_items = m_has_items.back();
    m_has_items.pop_back();
    if (had_items) new_line();
    m_out.push_back(bracket);
}

void Writer::member(std::string_view key) {
    start_item();
    append_quoted(m_out, key);
    m_out += m_layout == Layout::Pretty ? ": " : ":";
}

void Writer::element() { start_item(); }

void Writer::string(std::string_view text) { append_quoted(m_out, text); }

void Writer::raw(std::string_view token) { m_out += token; }

void Writer::start_item() {
    if (m_has_items.back()) m_out.push_back(',');
    m_has_items.back() = true;
    new_line();
}

void Writer::new_line() {
    if (m_layout != Layout::Pretty) return;
    m_out.push_back('\n');
    m_out.append(2 * m_has_items.size(), ' ');
}

}  // namespace larkspur::platform::json

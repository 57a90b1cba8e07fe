// The layout of written JSON text, token by token: the compact form and the pretty form with
// two-space indentation. Both writers of the program (generic values and records) use it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace larkspur::platform::json {

enum class Layout {
    Compact,  // no spaces or line breaks between tokens
    Pretty,   // one member or element per line, two spaces per level, ": " after keys
};

// Writes tokens into a text. Containers without members come out as "{}" and "[]"; the text
// never ends with a line break.
class Writer {
 public:
    explicit Writer(Layout layout) : m_layout(layout) {}

    void open(char bracket);            // '{' or '['
    void close(char bracket);           // '}' or ']'
    void member(std::string_view key);  // starts a member of the open object
    void element();                     // starts an element of the open array
    void string(std::string_view text);
    void raw(std::string_view token);  // a number or a literal, as given

    [[nodiscard]] std::size_t size() const { return m_out.size(); }
    [[nodiscard]] std::string take() { return std::move(m_out); }

 private:
    void start_item();
    void new_line();

    Layout m_layout;
    std::string m_out;
    std::vector<bool> m_has_items;  // one per open container
};

}  // namespace larkspur::platform::json

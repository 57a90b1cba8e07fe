// Building the style and theme scripts.
#include "main/page_scripts.hpp"

namespace larkspur {
namespace {

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    for (;;) {
        const auto at = text.find(from);
        out += text.substr(0, at);
        if (at == std::string_view::npos) return out;
        out += to;
        text.remove_prefix(at + from.size());
    }
}

}  // namespace

std::string style_script(std::string_view sheet) {
    // Backslashes first: inside a template literal they would start escapes (and "\2014", a
    // common CSS escape, would be a syntax error that leaves the page unstyled).
    std::string escaped = replace_all(sheet, "\\", "\\\\");
    escaped = replace_all(escaped, "`", "\\`");
    escaped = replace_all(escaped, "${", "\\${");
    return "if(!document.getElementById('larkspur-css')){var s=document.createElement('style');"
           "s.id='larkspur-css';s.textContent=`" +
           escaped + "`;document.head.appendChild(s);}";
}

std::string theme_script(bool light) {
    // The new colours are resolved while "theme-switch" holds every transition off (reading a
    // computed style resolves the whole page's styles there and then); without it, each block
    // of a large trace would start transitions of its own and the switch would take longer.
    const std::string classes = light ? "light" : "";
    return "{const b=document.body;b.className='" + classes + (light ? " " : "") +
           "theme-switch';getComputedStyle(b).color;b.className='" + classes + "';}";
}

}  // namespace larkspur

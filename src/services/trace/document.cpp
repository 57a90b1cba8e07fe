// Path lookups in documents and the text of plain values.
#include "services/trace/document.hpp"

#include "platform/text/text.hpp"

namespace larkspur::services::trace {
namespace {

// Whether `name`, lower-cased by the Unicode rules, equals `segment`. Member names are nearly
// always ASCII, where lower-casing is the ASCII one; that case needs no allocation.
// An ASCII character lowers to one character whatever follows it, so a difference within the
// ASCII start of the name settles the answer at once: most members differ at their first letter.
bool lowered_name_equals(std::string_view name, std::string_view segment) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (static_cast<unsigned char>(c) >= 0x80) return platform::text::to_lower(name) == segment;
        if (i >= segment.size()) return false;
        const char lowered = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (lowered != segment[i]) return false;
    }
    return name.size() == segment.size();
}

}  // namespace

const Json* value_at_path(const Json& value, std::string_view path) {
    if (path.empty()) return nullptr;
    const Json* current = &value;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = path.find('.', start);
        const std::string_view segment =
            path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!current->is_object()) return nullptr;
        const Json* found = nullptr;
        for (const auto& [name, member] : current->items()) {
            if (lowered_name_equals(name, segment)) {
                found = &member;
                break;
            }
        }
        if (found == nullptr) return nullptr;
        current = found;
        if (dot == std::string_view::npos) return current;
        start = dot + 1;
    }
}

std::optional<std::string> scalar_text(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean:
            return value.get<bool>() ? "true" : "false";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return platform::json::number_text(value);
        case Json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            if (text.empty()) return std::nullopt;
            return text;
        }
        default:
            return std::nullopt;
    }
}

std::string_view last_segment(std::string_view text, char separator) {
    const std::size_t at = text.rfind(separator);
    return at == std::string_view::npos ? text : text.substr(at + 1);
}

}  // namespace larkspur::services::trace

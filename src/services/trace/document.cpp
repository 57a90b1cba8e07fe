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

using Members = Json::object_t;

// The first member from `from` on, while names start with `first` (any name when it is 0),
// whose lower-cased name equals `segment`.
const Json* first_lowered_match(Members::const_iterator from, Members::const_iterator to, char first,
                                std::string_view segment) {
    for (; from != to; ++from) {
        if (first != 0 && (from->first.empty() || from->first.front() != first)) return nullptr;
        if (lowered_name_equals(from->first, segment)) return &from->second;
    }
    return nullptr;
}

const Json* first_starting_with(const Members& members, char first, std::string_view segment) {
    const char key[1] = {first};
    return first_lowered_match(members.lower_bound(std::string_view(key, 1)), members.end(), first, segment);
}

// The first member, in byte order, whose lower-cased name equals `segment`. Documents have
// dozens of members, so for a segment that starts with a small ASCII letter only the names
// that can lower to it are read: those starting with that letter as a capital, then as a small
// one, then those starting with a non-ASCII character; that is their byte order too.
const Json* member_named(const Members& members, std::string_view segment) {
    if (segment.empty() || segment.front() < 'a' || segment.front() > 'z') {
        return first_lowered_match(members.begin(), members.end(), 0, segment);
    }
    if (const Json* found = first_starting_with(members, static_cast<char>(segment.front() - 'a' + 'A'), segment)) {
        return found;
    }
    if (const Json* found = first_starting_with(members, segment.front(), segment)) return found;
    const bool any_non_ascii = !members.empty() && !members.rbegin()->first.empty() &&
                               static_cast<unsigned char>(members.rbegin()->first.front()) >= 0x80;
    if (!any_non_ascii) return nullptr;
    return first_lowered_match(members.lower_bound(std::string_view("\x80", 1)), members.end(), 0, segment);
}

// The value at the rest of `path`, from `start` on, below `current`. A member name may itself
// hold full stops (loggers write "trace.id" as one name), so the rest is tried as the member
// named by its next segment, then by its next two segments joined by their full stop, and so on
// to the whole rest; each member found is walked into before a longer name is tried. A member
// is reached through one chain of names only, so each object is searched once per lookup.
const Json* value_below(const Json& current, std::string_view path, std::size_t start) {
    if (!current.is_object()) return nullptr;
    const auto& members = current.get_ref<const Json::object_t&>();
    std::size_t dot = path.find('.', start);
    while (true) {
        const std::string_view name =
            path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (const Json* found = member_named(members, name)) {
            if (dot == std::string_view::npos) return found;
            if (const Json* deeper = value_below(*found, path, dot + 1)) return deeper;
        }
        if (dot == std::string_view::npos) return nullptr;
        dot = path.find('.', dot + 1);
    }
}

}  // namespace

const Json* value_at_path(const Json& value, std::string_view path) {
    if (path.empty()) return nullptr;
    return value_below(value, path, 0);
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

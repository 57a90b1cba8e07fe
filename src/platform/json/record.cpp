// Reading one record from its object form or its array form.
#include "platform/json/record.hpp"

#include <algorithm>

namespace larkspur::platform::json {
namespace {

std::string quoted_name(std::string_view name) { return "`" + std::string(name) + "`"; }

// Fields are read by position. A short array is accepted only when every missing field is
// optional. With fields (required a, optional b), "[1]" reads a and leaves b as it was, while "[]"
// gives "invalid length 0" at the "]".
Status read_array_form(Parser& parser, std::string_view record_name, std::span<const FieldShape> fields,
                       const std::function<Status(std::size_t)>& read_field) {
    const std::string expected =
        "struct " + std::string(record_name) + " with " + std::to_string(fields.size()) + " elements";
    if (auto opened = parser.open_array(expected); !opened) return opened;
    for (std::size_t index = 0; index < fields.size(); ++index) {
        const auto more = parser.next_element(index == 0);
        if (!more) return std::unexpected(more.error());
        if (!*more) {
            const bool all_optional = std::all_of(fields.begin() + static_cast<std::ptrdiff_t>(index), fields.end(),
                                                  [](const FieldShape& f) { return f.presence == Presence::Optional; });
            if (all_optional) return {};
            return parser.error_at("invalid length " + std::to_string(index) + ", expected " + expected,
                                   parser.last_token_offset());
        }
        if (auto read = read_field(index); !read) return read;
    }
    // With no fields, nothing has been read yet, so the check for a first element must not demand
    // a comma.
    auto more = parser.next_element(fields.empty());
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    // Too many elements: count them all so the text says how many there were.
    const std::size_t first_extra = parser.next_token_offset();
    std::size_t length = fields.size();
    while (*more) {
        if (auto skipped = parser.skip_value(); !skipped) return skipped;
        ++length;
        more = parser.next_element(false);
        if (!more) return std::unexpected(more.error());
    }
    return parser.error_at("invalid length " + std::to_string(length) + ", expected " + expected, first_extra);
}

// Keys are matched against the shapes one by one. An unknown key's value is skipped but still
// checked for syntax. `seen` makes a repeated field an error at the second key's quotation mark.
// After the "}", a required field that was never seen is reported at that brace.
Status read_object_form(Parser& parser, std::string_view record_name, std::span<const FieldShape> fields,
                        const std::function<Status(std::size_t)>& read_field) {
    if (auto opened = parser.open_object("struct " + std::string(record_name)); !opened) return opened;
    std::vector<bool> seen(fields.size(), false);
    for (bool first = true;; first = false) {
        const auto key = parser.next_key(first);
        if (!key) return std::unexpected(key.error());
        if (!*key) break;
        const auto match =
            std::find_if(fields.begin(), fields.end(), [&](const FieldShape& f) { return f.name == (*key)->text; });
        if (match == fields.end()) {
            if (auto skipped = parser.skip_value(); !skipped) return skipped;
            continue;
        }
        const auto index = static_cast<std::size_t>(match - fields.begin());
        if (seen[index]) return parser.error_at("duplicate field " + quoted_name(match->name), (*key)->offset);
        seen[index] = true;
        if (auto read = read_field(index); !read) return read;
    }
    for (std::size_t index = 0; index < fields.size(); ++index) {
        if (!seen[index] && fields[index].presence == Presence::Required) {
            return parser.error_at("missing field " + quoted_name(fields[index].name), parser.last_token_offset());
        }
    }
    return {};
}

}  // namespace

Status read_record_fields(Parser& parser, std::string_view record_name, std::span<const FieldShape> fields,
                          const std::function<Status(std::size_t)>& read_field) {
    // The first token alone picks the form. Anything but "[" goes to the object form, whose
    // open_object reports the type error for a non-object.
    if (parser.at_array()) return read_array_form(parser, record_name, fields, read_field);
    return read_object_form(parser, record_name, fields, read_field);
}

}  // namespace larkspur::platform::json

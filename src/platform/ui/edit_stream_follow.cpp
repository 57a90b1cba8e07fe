// Following a shape: a new element written as an instance of a shape already in the page as
// its calls come, rather than written out and taken back when it closes. The stream is the
// same either way; this only saves the work.
//
// An element is followed when it starts (tag, attribute names, class) like one of the shapes
// its parent's last children came as. Each later call is checked against the next token of the
// shape's skeleton, the texts through their table numbers; only the values are written. When
// the element closes with every token matched, it is the shape's. At the first call that does
// not match, what the follow wrote is taken back, and the calls so far, read off the skeleton
// and the values kept as given, are written again the usual way before that call.
#include "platform/ui/edit_stream.hpp"
#include "platform/ui/edit_stream_shapes.hpp"

#include <algorithm>
#include <optional>

namespace larkspur::platform::ui {

// As the writer writes it: quoted, with `\"`, `\\`, `\n`, `\t`, `\r` and `\u00XX` escapes.
// Invalid UTF-8 was written as U+FFFD, so the text read back is written again the same way.
std::string unquoted(std::string_view quoted) {
    std::string text;
    text.reserve(quoted.size());
    const std::string_view inner = quoted.substr(1, quoted.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] != '\\') {
            text += inner[i];
            continue;
        }
        const char escaped = inner[++i];
        switch (escaped) {
        case 'n':
            text += '\n';
            break;
        case 't':
            text += '\t';
            break;
        case 'r':
            text += '\r';
            break;
        case 'u': {
            const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
            text += static_cast<char>(digit(inner[i + 3]) << 4 | digit(inner[i + 4]));
            i += 4;
            break;
        }
        default:  // a quote or a backslash
            text += escaped;
        }
    }
    return text;
}

bool EditStreamWriter::expect(std::size_t at, std::uint32_t kind, std::string_view text) const {
    const std::uint32_t token = m_skeleton[at];
    return token_kind(token) == kind && same_text(m_texts[token & kIndexMask], text);
}

std::optional<std::size_t> EditStreamWriter::head_matches(const Shape& shape, std::size_t position,
                                                          std::string_view tag,
                                                          std::span<const Attribute> attributes) const {
    const std::size_t end = shape.skeleton_start + shape.skeleton_size;
    std::size_t at = shape.skeleton_start + position;
    if (at + 2 > end || !expect(at, kElementToken, tag)) return std::nullopt;
    if (m_skeleton[at + 1] != (kCountToken | static_cast<std::uint32_t>(attributes.size()))) return std::nullopt;
    at += 2;
    for (const Attribute& attribute : attributes) {
        if (at + 2 > end || !expect(at, kNameToken, attribute.name)) return std::nullopt;
        const std::uint32_t value = m_skeleton[at + 1];
        if (token_kind(value) == kClassToken ? !same_text(m_texts[value & kIndexMask], attribute.value)
                                             : value != kValueToken) {
            return std::nullopt;
        }
        at += 2;
    }
    return at - shape.skeleton_start;
}

bool EditStreamWriter::start_follow(std::string_view tag, std::span<const Attribute> attributes) {
    if (m_open.empty() || m_replaying) return false;
    for (const int candidate : m_open.back().recent) {
        if (candidate < 0) return false;
        const Shape& shape = m_shapes[static_cast<std::size_t>(candidate)];
        const std::optional<std::size_t> next = head_matches(shape, 0, tag, attributes);
        if (!next) continue;
        m_follow.shape = candidate;
        m_follow.position = *next;
        m_follow.depth = 1;
        m_follow.slot = 0;
        m_follow.first_id = m_next_id;
        m_follow.values_start = m_values.size();
        m_follow.out_start = op(StreamOp::Instance);
        m_out += ',';
        number(static_cast<std::uint64_t>(shape.page_number));
        follow_values(attributes);
        return true;
    }
    return false;
}

bool EditStreamWriter::follow_element(std::string_view tag, std::span<const Attribute> attributes) {
    const std::optional<std::size_t> next =
        head_matches(m_shapes[static_cast<std::size_t>(m_follow.shape)], m_follow.position, tag, attributes);
    if (!next) return false;
    m_follow.position = *next;
    ++m_follow.depth;
    follow_values(attributes);
    return true;
}

void EditStreamWriter::follow_values(std::span<const Attribute> attributes) {
    for (const Attribute& attribute : attributes) {
        if (!same_text(attribute.name, "class")) follow_value(attribute.value);
    }
}

std::optional<std::size_t> EditStreamWriter::next_token_at() const {
    const Shape& shape = m_shapes[static_cast<std::size_t>(m_follow.shape)];
    if (m_follow.position >= shape.skeleton_size) return std::nullopt;
    return shape.skeleton_start + m_follow.position;
}

bool EditStreamWriter::follow_text(std::string_view text) {
    const std::optional<std::size_t> at = next_token_at();
    if (!at || m_skeleton[*at] != kTextToken) return false;
    ++m_follow.position;
    follow_value(text);
    return true;
}

bool EditStreamWriter::follow_listen(std::string_view event) {
    const std::optional<std::size_t> at = next_token_at();
    if (!at || !expect(*at, kListenToken, event)) return false;
    ++m_follow.position;
    return true;
}

bool EditStreamWriter::follow_close() {
    const std::optional<std::size_t> at = next_token_at();
    if (!at || m_skeleton[*at] != kCloseToken) return false;
    ++m_follow.position;
    if (--m_follow.depth == 0) finish_follow();
    return true;
}

// As write_instance does: 0 for the model's own value, else the value written out; either way
// kept as a value of the open elements, which may be a shape's too.
void EditStreamWriter::follow_value(std::string_view text) {
    const Shape& shape = m_shapes[static_cast<std::size_t>(m_follow.shape)];
    const std::uint32_t slot = m_follow.slot++;
    m_out += ',';
    // The model's own value is written as 0: most of a row's texts are its labels, the same in
    // every row, and need no escaping then.
    if (same_text(text, shape.model_texts[slot])) {
        m_out += '0';
        m_values.push_back({.shape = m_follow.shape, .slot = slot});
        return;
    }
    // Values are kept as written, quoted and escaped.
    const std::size_t offset = m_out.size();
    string(text);
    const std::size_t length = m_out.size() - offset;
    if (std::string_view(m_out).substr(offset) == shape.model_values[slot]) {
        m_out.resize(offset);
        m_out += '0';
        m_values.push_back({.shape = m_follow.shape, .slot = slot});
        return;
    }
    m_values.push_back({.offset = static_cast<std::uint32_t>(offset), .length = static_cast<std::uint32_t>(length)});
}

// The instance is whole: its parent takes it as close_element would have.
void EditStreamWriter::finish_follow() {
    const int index = m_follow.shape;
    m_follow.shape = -1;
    const Shape& shape = m_shapes[static_cast<std::size_t>(index)];
    // Its skeleton goes on after its parent's, copied from the shape's own once the room is
    // made, so that the copy reads from where the tokens are then.
    const std::size_t end = m_skeleton.size();
    m_skeleton.resize(end + shape.skeleton_size);
    std::copy_n(m_skeleton.begin() + static_cast<std::ptrdiff_t>(shape.skeleton_start), shape.skeleton_size,
                m_skeleton.begin() + static_cast<std::ptrdiff_t>(end));
    Open& parent = m_open.back();
    parent.hash = mix_skeleton(parent.hash, shape.hash);
    parent.nodes += shape.nodes;
    note_recent(parent, index);
}

void EditStreamWriter::abandon_follow() {
    Follow follow = std::move(m_follow);
    m_follow = {};
    const Shape& shape = m_shapes[static_cast<std::size_t>(follow.shape)];
    const std::vector<std::uint32_t> tokens(
        m_skeleton.begin() + static_cast<std::ptrdiff_t>(shape.skeleton_start),
        m_skeleton.begin() + static_cast<std::ptrdiff_t>(shape.skeleton_start + follow.position));
    // The values as given, read back from how they were written, before that is taken back.
    std::vector<std::string> given;
    given.reserve(m_values.size() - follow.values_start);
    for (std::size_t i = follow.values_start; i < m_values.size(); ++i) {
        given.push_back(unquoted(value_text(m_values[i])));
    }
    m_out.resize(follow.out_start);
    m_values.resize(follow.values_start);
    m_next_id = follow.first_id;
    // The element was taken for the shape's at its start: written again, it must not be.
    m_replaying = true;

    std::size_t value = 0;
    const auto next_value = [&] { return std::move(given[value++]); };
    // The table's texts are copied out: writing them again must not see them move.
    const auto table_text = [&](std::uint32_t token) { return m_texts[token & kIndexMask]; };
    for (std::size_t at = 0; at < tokens.size();) {
        const std::uint32_t token = tokens[at];
        switch (token_kind(token)) {
        case kElementToken: {
            const std::string tag = table_text(token);
            const std::size_t count = tokens[at + 1] & kIndexMask;
            at += 2;
            std::vector<std::string> names;
            names.reserve(count);
            std::vector<Attribute> attributes;
            attributes.reserve(count);
            for (std::size_t i = 0; i < count; ++i, at += 2) {
                names.push_back(table_text(tokens[at]));
                const bool is_class = token_kind(tokens[at + 1]) == kClassToken;
                attributes.push_back(
                    {.name = names.back(), .value = is_class ? table_text(tokens[at + 1]) : next_value()});
            }
            static_cast<void>(element(tag, attributes));
            break;
        }
        case kTextToken:
            static_cast<void>(text(next_value()));
            ++at;
            break;
        case kListenToken:
            listen(table_text(token));
            ++at;
            break;
        case kCloseToken:
            close();
            ++at;
            break;
        default:
            ++at;
        }
    }
    m_replaying = false;
}

}  // namespace larkspur::platform::ui

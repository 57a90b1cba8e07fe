// Writing the edit stream.
#include "platform/ui/edit_stream.hpp"

#include "platform/ui/edit_stream_shapes.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace larkspur::platform::ui {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the valid UTF-8 sequence at the start of `rest`, or 0.
std::size_t utf8_sequence(std::string_view rest) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (rest.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

// Whether any of eight bytes needs more than a copy into a JSON string: a control character, a
// quote, a backslash or a byte of a non-ASCII sequence. Texts are mostly plain ASCII, and testing
// eight bytes at once costs less than testing each.
bool needs_care(std::uint64_t bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    const auto any_zero = [](std::uint64_t x) { return (x - kOnes) & ~x; };
    const std::uint64_t flagged =
        bytes | any_zero(bytes ^ (kOnes * '"')) | any_zero(bytes ^ (kOnes * '\\')) | ((bytes - kOnes * 0x20) & ~bytes);
    return (flagged & kHighs) != 0;
}

}  // namespace

void EditStreamWriter::start() {
    if (!m_out.empty()) return;
    m_out.reserve(m_largest > 0 ? m_largest : 4096);
    m_out += '[';
    number(m_next_id);
}

std::size_t EditStreamWriter::op(StreamOp code) {
    start();
    // A change to the page in the middle of a new subtree: the subtree is no shape's.
    if (code >= StreamOp::Place && code <= StreamOp::Remove) {
        if (following()) abandon_follow();
        for (Open& open : m_open) open.shareable = false;
    }
    const std::size_t at = m_out.size();
    m_out += ',';
    number(static_cast<std::uint64_t>(code));
    return at;
}

void EditStreamWriter::number(std::uint64_t value) {
    if (value < 10) {  // op codes, counts and the first table numbers
        m_out += static_cast<char>('0' + value);
        return;
    }
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    m_out.append(digits, end);
}

// A JSON string; texts from documents may hold invalid UTF-8, which becomes U+FFFD rather
// than failing the page's parse.
void EditStreamWriter::string(std::string_view text) {
    m_out += '"';
    // Eight bytes at a time while they are plain, the last eight overlapping the ones before.
    std::size_t i = 0;
    if (text.size() >= 8) {
        const auto plain_at = [&](std::size_t at) {
            std::uint64_t bytes = 0;
            std::memcpy(&bytes, text.data() + at, sizeof bytes);
            return !needs_care(bytes);
        };
        while (i + 8 <= text.size() && plain_at(i)) i += 8;
        if (i + 8 > text.size() && plain_at(text.size() - 8)) i = text.size();
    }
    std::size_t plain = 0;  // start of the run not yet copied
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            const std::size_t length = utf8_sequence(text.substr(i));
            if (length > 0) {
                i += length;
                continue;
            }
        }
        m_out.append(text.data() + plain, i - plain);
        escape_byte(c);
        plain = ++i;
    }
    m_out.append(text.data() + plain, text.size() - plain);
    m_out += '"';
}

void EditStreamWriter::escape_byte(unsigned char c) {
    switch (c) {
    case '"':
        m_out += "\\\"";
        break;
    case '\\':
        m_out += "\\\\";
        break;
    case '\n':
        m_out += "\\n";
        break;
    case '\t':
        m_out += "\\t";
        break;
    case '\r':
        m_out += "\\r";
        break;
    default:
        if (c >= 0x80) {
            m_out += kReplacement;
        } else {
            constexpr char kHex[] = "0123456789abcdef";
            m_out += "\\u00";
            m_out += kHex[c >> 4];
            m_out += kHex[c & 0xF];
        }
    }
}

namespace {

// The table holds tag, attribute and class names: their length and a few of their bytes tell
// them apart, and reading those costs less than hashing every byte. Texts that share all of
// them only cost a longer probe.
std::uint32_t text_hash(std::string_view text) {
    const std::size_t size = text.size();
    if (size == 0) return 0;
    const auto byte = [&](std::size_t at) -> std::uint64_t { return static_cast<unsigned char>(text[at]); };
    const std::uint64_t mixed =
        (size | byte(0) << 16 | byte(size / 3) << 24 | byte(size * 2 / 3) << 32 | byte(size - 1) << 40) *
        0x9E3779B97F4A7C15ull;
    return static_cast<std::uint32_t>(mixed >> 32);
}

}  // namespace

std::uint32_t EditStreamWriter::shared(std::string_view text) {
    m_out += ',';
    const std::uint32_t hash = text_hash(text);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = hash & mask;
    for (; m_slots[at].index >= 0; at = (at + 1) & mask) {
        const Slot& slot = m_slots[at];
        if (slot.hash == hash && m_texts[static_cast<std::size_t>(slot.index)] == text) {
            number(static_cast<std::uint64_t>(slot.index));
            return static_cast<std::uint32_t>(slot.index);
        }
    }
    m_slots[at] = {.hash = hash, .index = static_cast<int>(m_texts.size())};
    m_texts.emplace_back(text);
    if (m_texts.size() * 2 > m_slots.size()) grow_index();
    string(text);
    return static_cast<std::uint32_t>(m_texts.size() - 1);
}

void EditStreamWriter::grow_index() {
    std::vector<Slot> slots(m_slots.size() * 2);
    const std::size_t mask = slots.size() - 1;
    for (const Slot& slot : m_slots) {
        if (slot.index < 0) continue;
        std::size_t at = slot.hash & mask;
        while (slots[at].index >= 0) at = (at + 1) & mask;
        slots[at] = slot;
    }
    m_slots = std::move(slots);
}

void EditStreamWriter::value(std::string_view text) {
    m_out += ',';
    const std::size_t offset = m_out.size();
    string(text);
    m_values.push_back(
        {.offset = static_cast<std::uint32_t>(offset), .length = static_cast<std::uint32_t>(m_out.size() - offset)});
}

void EditStreamWriter::property_value(const PropertyValue& value) {
    m_out += ',';
    if (const bool* on = std::get_if<bool>(&value)) {
        m_out += *on ? "true" : "false";
    } else {
        string(std::get<std::string>(value));
    }
}

void EditStreamWriter::place(NodeId parent, NodeId before) {
    const std::size_t at = op(StreamOp::Place);
    m_out += ',';
    number(parent);
    m_out += ',';
    number(before);
    open(false, at);
}

// Class values repeat across a page (a few dozen for thousands of elements): they go through
// the table. Other values (styles, titles) are mostly unique and are written out.
NodeId EditStreamWriter::element(std::string_view tag, std::span<const Attribute> attributes) {
    if (following()) {
        if (follow_element(tag, attributes)) return m_next_id++;
        abandon_follow();
    } else if (start_follow(tag, attributes)) {
        return m_next_id++;
    }
    const std::size_t at = op(StreamOp::Element);
    open(true, at);
    skeleton(kElementToken | shared(tag));
    m_out += ',';
    number(attributes.size());
    skeleton(kCountToken | static_cast<std::uint32_t>(std::min<std::size_t>(attributes.size(), kIndexMask)));
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        const Attribute& attribute = attributes[i];
        const std::uint32_t name = shared(attribute.name);
        skeleton(kNameToken | name);
        // The page reads a shape's values off its attributes: each name must be one attribute.
        if (!simple_name(name)) m_open.back().shareable = false;
        for (std::size_t j = 0; j < i; ++j) {
            if (attributes[j].name == attribute.name) m_open.back().shareable = false;
        }
        if (attribute.name == "class") {
            skeleton(kClassToken | shared(attribute.value));
        } else {
            value(attribute.value);
            skeleton(kValueToken);
        }
    }
    return m_next_id++;
}

NodeId EditStreamWriter::text(std::string_view text) {
    if (following()) {
        if (follow_text(text)) return m_next_id++;
        abandon_follow();
    }
    op(StreamOp::Text);
    skeleton(kTextToken);
    value(text);
    if (!m_open.empty()) ++m_open.back().nodes;
    return m_next_id++;
}

void EditStreamWriter::listen(std::string_view event) {
    if (following()) {
        if (follow_listen(event)) return;
        abandon_follow();
    }
    op(StreamOp::Listen);
    skeleton(kListenToken | shared(event));
}

void EditStreamWriter::property(std::string_view name, const PropertyValue& value) {
    if (following()) abandon_follow();
    op(StreamOp::Property);
    shared(name);
    property_value(value);
    // A property is set after the children, which a clone cannot do.
    if (!m_open.empty()) m_open.back().shareable = false;
}

void EditStreamWriter::close() {
    if (following()) {
        if (follow_close()) return;
        abandon_follow();
    }
    if (!m_open.empty() && m_open.back().element) {
        close_element();
        return;
    }
    op(StreamOp::Close);
    if (!m_open.empty()) m_open.pop_back();
    if (m_open.empty()) m_values.clear();
}

void EditStreamWriter::op_on(StreamOp code, NodeId id) {
    op(code);
    m_out += ',';
    number(id);
}

void EditStreamWriter::set_attribute(NodeId id, std::string_view name, std::string_view value) {
    op_on(StreamOp::SetAttribute, id);
    shared(name);
    if (name == "class") {
        shared(value);
    } else {
        m_out += ',';
        string(value);
    }
}

void EditStreamWriter::remove_attribute(NodeId id, std::string_view name) {
    op_on(StreamOp::RemoveAttribute, id);
    shared(name);
}

void EditStreamWriter::set_text(NodeId id, std::string_view text) {
    op_on(StreamOp::SetText, id);
    m_out += ',';
    string(text);
}

void EditStreamWriter::set_property(NodeId id, std::string_view name, const PropertyValue& value) {
    op_on(StreamOp::SetProperty, id);
    shared(name);
    property_value(value);
}

void EditStreamWriter::listen_on(NodeId id, std::string_view event) {
    op_on(StreamOp::ListenOn, id);
    shared(event);
}

void EditStreamWriter::remove(NodeId id) { op_on(StreamOp::Remove, id); }

std::string EditStreamWriter::take() {
    if (following()) abandon_follow();
    if (m_out.empty()) return {};
    m_out += ']';
    m_largest = std::max(m_largest, m_out.size());
    m_texts.clear();
    std::fill(m_slots.begin(), m_slots.end(), Slot{});
    m_simple_names.clear();
    clear_shapes();
    return std::exchange(m_out, std::string());
}

}  // namespace larkspur::platform::ui

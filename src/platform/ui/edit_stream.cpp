// Writing the edit stream, and reading it back as edit values.
#include "platform/ui/edit_stream.hpp"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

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

}  // namespace

void EditStreamWriter::start() {
    if (!m_out.empty()) return;
    m_out.reserve(m_largest > 0 ? m_largest : 4096);
    m_out += '[';
    number(m_next_id);
}

void EditStreamWriter::op(StreamOp code) {
    start();
    m_out += ',';
    number(static_cast<std::uint64_t>(code));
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
    std::size_t plain = 0;  // start of the run not yet copied
    for (std::size_t i = 0; i < text.size();) {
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
        plain = ++i;
    }
    m_out.append(text.data() + plain, text.size() - plain);
    m_out += '"';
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

void EditStreamWriter::shared(std::string_view text) {
    m_out += ',';
    const std::uint32_t hash = text_hash(text);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = hash & mask;
    for (; m_slots[at].index >= 0; at = (at + 1) & mask) {
        const Slot& slot = m_slots[at];
        if (slot.hash == hash && m_texts[static_cast<std::size_t>(slot.index)] == text) {
            number(static_cast<std::uint64_t>(slot.index));
            return;
        }
    }
    m_slots[at] = {.hash = hash, .index = static_cast<int>(m_texts.size())};
    m_texts.emplace_back(text);
    if (m_texts.size() * 2 > m_slots.size()) grow_index();
    string(text);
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

// Class values repeat across a page (a few dozen for thousands of elements): they go through
// the table. Other values (styles, titles) are mostly unique and are written out.
void EditStreamWriter::attribute_value(std::string_view name, std::string_view value) {
    if (name == "class") {
        shared(value);
    } else {
        m_out += ',';
        string(value);
    }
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
    op(StreamOp::Place);
    m_out += ',';
    number(parent);
    m_out += ',';
    number(before);
}

NodeId EditStreamWriter::element(std::string_view tag, const std::vector<Attribute>& attributes) {
    op(StreamOp::Element);
    shared(tag);
    m_out += ',';
    number(attributes.size());
    for (const Attribute& attribute : attributes) {
        shared(attribute.name);
        attribute_value(attribute.name, attribute.value);
    }
    return m_next_id++;
}

NodeId EditStreamWriter::text(std::string_view text) {
    op(StreamOp::Text);
    m_out += ',';
    string(text);
    return m_next_id++;
}

void EditStreamWriter::listen(std::string_view event) {
    op(StreamOp::Listen);
    shared(event);
}

void EditStreamWriter::property(std::string_view name, const PropertyValue& value) {
    op(StreamOp::Property);
    shared(name);
    property_value(value);
}

void EditStreamWriter::close() { op(StreamOp::Close); }

void EditStreamWriter::set_attribute(NodeId id, std::string_view name, std::string_view value) {
    op(StreamOp::SetAttribute);
    m_out += ',';
    number(id);
    shared(name);
    attribute_value(name, value);
}

void EditStreamWriter::remove_attribute(NodeId id, std::string_view name) {
    op(StreamOp::RemoveAttribute);
    m_out += ',';
    number(id);
    shared(name);
}

void EditStreamWriter::set_text(NodeId id, std::string_view text) {
    op(StreamOp::SetText);
    m_out += ',';
    number(id);
    m_out += ',';
    string(text);
}

void EditStreamWriter::set_property(NodeId id, std::string_view name, const PropertyValue& value) {
    op(StreamOp::SetProperty);
    m_out += ',';
    number(id);
    shared(name);
    property_value(value);
}

void EditStreamWriter::listen_on(NodeId id, std::string_view event) {
    op(StreamOp::ListenOn);
    m_out += ',';
    number(id);
    shared(event);
}

void EditStreamWriter::remove(NodeId id) {
    op(StreamOp::Remove);
    m_out += ',';
    number(id);
}

std::string EditStreamWriter::take() {
    if (m_out.empty()) return {};
    m_out += ']';
    m_largest = std::max(m_largest, m_out.size());
    m_texts.clear();
    std::fill(m_slots.begin(), m_slots.end(), Slot{});
    return std::exchange(m_out, std::string());
}

namespace {

using nlohmann::json;

// The reader's walk over the tokens of one stream.
class StreamReader {
 public:
    explicit StreamReader(const json& tokens) : m_tokens(tokens) {}

    std::expected<EditBatch, std::string> read() {
        if (m_tokens.empty() || !m_tokens[0].is_number_unsigned()) return fail("no first id");
        m_next_id = m_tokens[0].get<NodeId>();
        m_at = 1;
        while (m_at < m_tokens.size()) {
            if (!step()) return fail(m_error);
        }
        if (!m_open.empty()) return fail("a place or an element is not closed");
        return std::move(m_edits);
    }

 private:
    struct Open {
        bool element = false;
        NodeId id = kNoNode;  // the element; for a place its parent
        NodeId before = kNoNode;
    };

    std::unexpected<std::string> fail(const std::string& why) const {
        return std::unexpected("edit stream, token " + std::to_string(m_at) + ": " + why);
    }

    bool error(std::string why) {
        m_error = std::move(why);
        return false;
    }

    const json* next() { return m_at < m_tokens.size() ? &m_tokens[m_at++] : nullptr; }

    bool read_number(std::uint64_t& out) {
        const json* token = next();
        if (token == nullptr || !token->is_number_unsigned()) return error("a number was expected");
        out = token->get<std::uint64_t>();
        return true;
    }

    bool read_string(std::string& out) {
        const json* token = next();
        if (token == nullptr || !token->is_string()) return error("a text was expected");
        out = token->get<std::string>();
        return true;
    }

    bool read_shared(std::string& out) {
        const json* token = next();
        if (token != nullptr && token->is_string()) {
            out = token->get<std::string>();
            m_table.push_back(out);
            return true;
        }
        if (token == nullptr || !token->is_number_unsigned() || token->get<std::size_t>() >= m_table.size()) {
            return error("a table text was expected");
        }
        out = m_table[token->get<std::size_t>()];
        return true;
    }

    bool read_value(const std::string& name, std::string& out) {
        return name == "class" ? read_shared(out) : read_string(out);
    }

    bool read_property(PropertyValue& out) {
        const json* token = next();
        if (token != nullptr && token->is_boolean()) {
            out = token->get<bool>();
        } else if (token != nullptr && token->is_string()) {
            out = token->get<std::string>();
        } else {
            return error("a property value was expected");
        }
        return true;
    }

    bool open_element(NodeId& id) {
        if (m_open.empty() || !m_open.back().element) return error("no open element");
        id = m_open.back().id;
        return true;
    }

    // A created node goes into the place or element it is created in.
    bool put(NodeId id) {
        if (m_open.empty()) return error("a node created outside a place");
        const Open& into = m_open.back();
        m_edits.push_back(Insert{into.id, id, into.before});
        return true;
    }

    bool step() {
        std::uint64_t code = 0;
        if (!read_number(code)) return false;
        std::uint64_t id = 0;
        std::string name;
        std::string text;
        switch (static_cast<StreamOp>(code)) {
        case StreamOp::Close: {
            if (m_open.empty()) return error("close without an open place or element");
            const Open closed = m_open.back();
            m_open.pop_back();
            return !closed.element || put(closed.id);
        }
        case StreamOp::Element: {
            std::uint64_t count = 0;
            if (!read_shared(name) || !read_number(count)) return false;
            const NodeId made = m_next_id++;
            m_edits.push_back(CreateElement{made, name});
            for (std::uint64_t i = 0; i < count; ++i) {
                std::string attribute;
                if (!read_shared(attribute) || !read_value(attribute, text)) return false;
                m_edits.push_back(SetAttribute{made, std::move(attribute), std::move(text)});
            }
            m_open.push_back({.element = true, .id = made, .before = kNoNode});
            return true;
        }
        case StreamOp::Text: {
            if (!read_string(text)) return false;
            const NodeId made = m_next_id++;
            m_edits.push_back(CreateText{made, std::move(text)});
            return put(made);
        }
        case StreamOp::Listen: {
            NodeId at = kNoNode;
            if (!open_element(at) || !read_shared(name)) return false;
            m_edits.push_back(Listen{at, std::move(name)});
            return true;
        }
        case StreamOp::Property: {
            NodeId at = kNoNode;
            PropertyValue value;
            if (!open_element(at) || !read_shared(name) || !read_property(value)) return false;
            m_edits.push_back(SetProperty{at, std::move(name), std::move(value)});
            return true;
        }
        case StreamOp::Place: {
            std::uint64_t before = 0;
            if (!read_number(id) || !read_number(before)) return false;
            m_open.push_back({.element = false, .id = id, .before = before});
            return true;
        }
        case StreamOp::SetAttribute:
            if (!read_number(id) || !read_shared(name) || !read_value(name, text)) return false;
            m_edits.push_back(SetAttribute{id, std::move(name), std::move(text)});
            return true;
        case StreamOp::RemoveAttribute:
            if (!read_number(id) || !read_shared(name)) return false;
            m_edits.push_back(RemoveAttribute{id, std::move(name)});
            return true;
        case StreamOp::SetText:
            if (!read_number(id) || !read_string(text)) return false;
            m_edits.push_back(SetText{id, std::move(text)});
            return true;
        case StreamOp::SetProperty: {
            PropertyValue value;
            if (!read_number(id) || !read_shared(name) || !read_property(value)) return false;
            m_edits.push_back(SetProperty{id, std::move(name), std::move(value)});
            return true;
        }
        case StreamOp::ListenOn:
            if (!read_number(id) || !read_shared(name)) return false;
            m_edits.push_back(Listen{id, std::move(name)});
            return true;
        case StreamOp::Remove:
            if (!read_number(id)) return false;
            m_edits.push_back(Remove{id});
            return true;
        }
        return error("unknown op " + std::to_string(code));
    }

    const json& m_tokens;
    std::size_t m_at = 0;
    NodeId m_next_id = kNoNode;
    std::vector<std::string> m_table;
    std::vector<Open> m_open;
    EditBatch m_edits;
    std::string m_error;
};

}  // namespace

std::expected<EditBatch, std::string> read_edit_stream(std::string_view stream) {
    const json tokens = json::parse(stream, nullptr, false);
    if (tokens.is_discarded() || !tokens.is_array()) return std::unexpected("edit stream: not a JSON array");
    return StreamReader(tokens).read();
}

}  // namespace larkspur::platform::ui

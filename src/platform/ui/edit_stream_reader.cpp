// Reading an edit stream back as edit values, as the page applies it.
#include "platform/ui/edit_stream.hpp"

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/ui/overloaded.hpp"

namespace larkspur::platform::ui {

namespace {

using nlohmann::json;

// The reader's walk over the tokens of one stream.
class StreamReader {
 public:
    // Keeps a reference to the parsed tokens, so they must outlive the reader; read_edit_stream
    // keeps them alive for the whole call.
    explicit StreamReader(const json& tokens) : m_tokens(tokens) {}

    // Walks the tokens once, one op per step. The first token is the id the first created node
    // gets, and each node created after it takes the next one in turn.
    std::expected<EditBatch, std::string> read() {
        // An empty array is refused before any op is read, and so is a first token that is not an
        // unsigned number (a string, a negative or a fractional value).
        if (m_tokens.empty() || !m_tokens[0].is_number_unsigned()) return fail("no first id");
        m_next_id = m_tokens[0].get<NodeId>();
        m_at = 1;
        while (m_at < m_tokens.size()) {
            // step leaves its reason in m_error through error(), and fail adds the token position
            // to it.
            if (!step()) return fail(m_error);
        }
        // Every place and element opened must be closed by the end; an unclosed element would
        // otherwise never have had its Insert added.
        if (!m_open.empty()) return fail("a place or an element is not closed");
        return std::move(m_edits);
    }

 private:
    // One entry of the open stack. It is either a place (element false), whose id is the parent
    // new nodes go into ahead of `before`, or an element, whose children are appended because its
    // before stays kNoNode.
    struct Open {
        bool element = false;
        NodeId id = kNoNode;  // the element; for a place its parent
        NodeId before = kNoNode;
        // Index of the element's CreateElement edit in m_edits; define copies a shape's model from
        // here.
        std::size_t edits_begin = 0;  // an element's: where its edits begin
    };
    // A shape defined in the stream: the edits that built its model, its ids counted from 0.
    struct Shape {
        // The model's edits, with ids made relative to its root, which becomes 1; kNoNode is left
        // as it is.
        EditBatch edits;
        // How many nodes one instance creates, so that instance can move m_next_id past them.
        NodeId nodes = 0;
    };

    // The position given is m_at. After a failed read it already points past the token that
    // failed, or it equals the array's size when the tokens ran out.
    std::unexpected<std::string> fail(const std::string& why) const {
        return std::unexpected("edit stream, token " + std::to_string(m_at) + ": " + why);
    }

    // Records the reason for read to report and returns false, so callers can return its result
    // directly.
    bool error(std::string why) {
        m_error = std::move(why);
        return false;
    }

    // Hands out the next token and advances, or gives null at the end; every reader below treats
    // null as a missing operand.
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

    // A table text is given once as a string, which appends it to m_table, and later as its index
    // there. Example: in ["div", ..., 0], the 0 reads back "div". An index not yet filled is
    // refused.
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

    // Only class values share the table; any other attribute value is a plain string each time.
    bool read_value(const std::string& name, std::string& out) {
        return name == "class" ? read_shared(out) : read_string(out);
    }

    // A property is either a boolean or a string; numbers and other JSON types are refused.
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

    // Listen and Property ops act on the innermost open element. A place on top of the stack, or
    // nothing open at all, is an error.
    bool open_element(NodeId& id) {
        if (m_open.empty() || !m_open.back().element) return error("no open element");
        id = m_open.back().id;
        return true;
    }

    // A created node goes into the place or element it is created in.
    bool put(NodeId id) {
        // Without a place opened first, the node would have no parent to go into.
        if (m_open.empty()) return error("a node created outside a place");
        const Open& into = m_open.back();
        // An element on top has before kNoNode, so the node is appended to it; a place's before
        // puts the node ahead of that sibling.
        m_edits.push_back(Insert{into.id, id, into.before});
        return true;
    }

    // Reads one op code and its operands and appends the edits it stands for. Each case returns,
    // so only a code matching no StreamOp reaches the error at the end.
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
            // Popped before put, so the closed element goes into whatever is now on top, its
            // parent or its place; its own Insert thus follows those of its children.
            m_open.pop_back();
            // Closing a place adds no edit and leaves m_last_closed as it was.
            if (!closed.element) return true;
            if (!put(closed.id)) return false;
            m_last_closed = closed;
            // This is the edit count right after its Insert. define requires m_edits to still be
            // this long, so any edit in between makes a following Define refused.
            m_last_closed_end = m_edits.size();
            return true;
        }
        case StreamOp::Define:
            return define();
        case StreamOp::Instance:
            return instance();
        case StreamOp::Element: {
            std::uint64_t count = 0;
            if (!read_shared(name) || !read_number(count)) return false;
            // Ids are handed out in creation order, counting on from the stream's first id.
            const NodeId made = m_next_id++;
            m_edits.push_back(CreateElement{made, name});
            for (std::uint64_t i = 0; i < count; ++i) {
                std::string attribute;
                if (!read_shared(attribute) || !read_value(attribute, text)) return false;
                m_edits.push_back(SetAttribute{made, std::move(attribute), std::move(text)});
            }
            // edits_begin points back over count SetAttribute edits and the CreateElement: with
            // count 2 and m_edits 7 long after them, it is 4. The element itself is inserted only
            // at its Close.
            m_open.push_back(
                {.element = true, .id = made, .before = kNoNode, .edits_begin = m_edits.size() - count - 1});
            return true;
        }
        case StreamOp::Text: {
            if (!read_string(text)) return false;
            const NodeId made = m_next_id++;
            m_edits.push_back(CreateText{made, std::move(text)});
            // A text node has no children, so it is created and inserted at once.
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
            // For a place, id is the parent and before is the sibling new nodes go ahead of.
            m_open.push_back({.element = false, .id = id, .before = before});
            return true;
        }
        // These ops name their node by id rather than acting on the open element.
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

    // The element closed just before: its edits, less the insert that put it in its place, with
    // its ids counted from 0, become the shape's model. The listeners the op names must be
    // those its edits hold.
    bool define() {
        // The op first gives the listeners it names, as pairs of a node (counted from 0 in
        // creation order) and an event's table index. An event cannot be given as a new text here.
        std::uint64_t count = 0;
        if (!read_number(count)) return false;
        std::vector<std::pair<NodeId, std::string>> named;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint64_t node = 0;
            std::uint64_t event = 0;
            if (!read_number(node) || !read_number(event)) return false;
            if (event >= m_table.size()) return error("a table number was expected");
            named.emplace_back(node, m_table[event]);
        }
        // The model is the element closed last, and only if no edit followed its Insert.
        // m_last_closed is cleared after each Define and Instance, so it serves once.
        if (!m_last_closed || m_last_closed_end != m_edits.size()) return error("a shape defined after no element");
        const NodeId root = m_last_closed->id;
        Shape shape;
        std::vector<std::pair<NodeId, std::string>> heard;
        // Maps the root to 1 and its nodes after it: with root 10, node 12 becomes 3.
        const auto relative = [&](NodeId id) { return id == kNoNode ? kNoNode : id - root + 1; };
        // Stops short of the last edit, the Insert that put the root into its place, so each
        // instance can put its own root where it is created.
        for (std::size_t i = m_last_closed->edits_begin; i + 1 < m_last_closed_end; ++i) {
            // A copy, so m_edits keeps the absolute ids it already holds.
            Edit edit = m_edits[i];
            bool known = true;
            std::visit(Overloaded{
                           [&](CreateElement& made) { made.id = relative(made.id), ++shape.nodes; },
                           [&](CreateText& made) { made.id = relative(made.id), ++shape.nodes; },
                           [&](SetAttribute& set) { set.id = relative(set.id); },
                           [&](Listen& listen) {
                               listen.id = relative(listen.id);
                               // Listener nodes count from 0 here, as the op names them: the
                               // root's listener is heard as node 0.
                               heard.emplace_back(listen.id - 1, listen.event);
                           },
                           [&](Insert& insert) {
                               insert.parent = relative(insert.parent);
                               insert.id = relative(insert.id);
                               // Only appends can be repeated. An Insert ahead of a sibling, such
                               // as one from a place opened inside the element, makes the shape
                               // refused.
                               known = insert.before == kNoNode;
                           },
                           [&](auto&) { known = false; },
                       },
                       edit);
            if (!known) return error("a shape holds an edit a clone cannot repeat");
            shape.edits.push_back(std::move(edit));
        }
        // Both lists are in edit order, so the op must name the same listeners in the same order.
        if (heard != named) return error("a shape's listeners are not those of its model");
        m_shapes.push_back(std::move(shape));
        // This keeps a second Define from reusing the same element.
        m_last_closed.reset();
        return true;
    }

    // A clone of a shape's model, with the values that differ from the model's: texts and
    // attribute values other than class, in creation order; 0 for the model's own.
    bool instance() {
        std::uint64_t number = 0;
        if (!read_number(number)) return false;
        // Shapes are numbered by the order of their Define ops, from 0.
        if (number >= m_shapes.size()) return error("no such shape");
        const Shape& shape = m_shapes[number];
        // Since the root is relative 1, base makes it the next id: with m_next_id 20, relative ids
        // 1 and 3 become 20 and 22.
        const NodeId base = m_next_id - 1;
        const auto absolute = [&](NodeId id) { return id == kNoNode ? kNoNode : id + base; };
        // Reads one value: a string replaces the model's value and 0 keeps it; anything else
        // fails.
        const auto take_value = [&](std::string& into) {
            const json* token = next();
            if (token != nullptr && token->is_string()) {
                into = token->get<std::string>();
                return true;
            }
            return (token != nullptr && token->is_number_unsigned() && token->get<std::uint64_t>() == 0) ||
                   error("a value or 0 was expected");
        };
        // Taken by value, so the shape's model keeps its relative ids for later instances.
        for (Edit edit : shape.edits) {
            bool taken = true;
            std::visit(Overloaded{
                           [&](CreateElement& made) { made.id = absolute(made.id); },
                           [&](CreateText& made) {
                               made.id = absolute(made.id);
                               // One value is read for each text and for each attribute other than
                               // class, in the order of the model's edits; class values and tags
                               // are not sent again.
                               taken = take_value(made.text);
                           },
                           [&](SetAttribute& set) {
                               set.id = absolute(set.id);
                               if (set.name != "class") taken = take_value(set.value);
                           },
                           [&](Listen& listen) { listen.id = absolute(listen.id); },
                           [&](Insert& insert) {
                               insert.parent = absolute(insert.parent);
                               insert.id = absolute(insert.id);
                           },
                           [](auto&) {},
                       },
                       edit);
            if (!taken) return false;
            m_edits.push_back(std::move(edit));
        }
        // The instance's ids are taken from the counter as if its nodes had been created one by
        // one, so later nodes go on counting after them.
        m_next_id += shape.nodes;
        // An instance cannot itself be defined as a shape.
        m_last_closed.reset();
        // The root, with id base + 1, goes into the open place or element like any created node.
        return put(base + 1);
    }

    const json& m_tokens;
    // Index of the next token to read.
    std::size_t m_at = 0;
    // The element closed last, kept for a Define that may follow.
    std::optional<Open> m_last_closed;
    std::size_t m_last_closed_end = 0;
    // Defined shapes, indexed by the number Instance ops name.
    std::vector<Shape> m_shapes;
    NodeId m_next_id = kNoNode;
    // Texts given once as strings and looked up by index after that; the table starts empty for
    // each stream.
    std::vector<std::string> m_table;
    // Open places and elements, innermost last.
    std::vector<Open> m_open;
    EditBatch m_edits;
    // Reason for the failure of the last step.
    std::string m_error;
};

}  // namespace

std::expected<EditBatch, std::string> read_edit_stream(std::string_view stream) {
    // With exceptions turned off, a parse error yields a discarded value instead of throwing.
    const json tokens = json::parse(stream, nullptr, false);
    // Anything but an array, an object included, is refused here.
    if (tokens.is_discarded() || !tokens.is_array()) return std::unexpected("edit stream: not a JSON array");
    return StreamReader(tokens).read();
}

}  // namespace larkspur::platform::ui

// The edit stream: how a window's edits reach its page, written straight into one string as
// the diff walks the tree, and read back by the page interpreter and the headless host. The
// format is described in EDIT_STREAM.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/edit.hpp"
#include "platform/ui/node.hpp"

namespace larkspur::platform::ui {

// Stream op codes; EDIT_STREAM.md gives their operands.
enum class StreamOp : int {
    Close = 0,
    Element = 1,
    Text = 2,
    Listen = 3,
    Property = 4,
    Place = 5,
    SetAttribute = 6,
    RemoveAttribute = 7,
    SetText = 8,
    SetProperty = 9,
    ListenOn = 10,
    Remove = 11,
    Define = 12,
    Instance = 13,
};

// Writes one stream at a time. Created nodes take their ids in creation order, from
// `first_id` on; each stream starts with the id its first created node takes.
class EditStreamWriter {
 public:
    explicit EditStreamWriter(NodeId first_id) : m_next_id(first_id) {}

    // Creation: inside an open place or element. element() opens the element it creates;
    // close() ends the open element (it goes into its place then) or the open place.
    void place(NodeId parent, NodeId before);
    NodeId element(std::string_view tag, std::span<const Attribute> attributes);
    NodeId element(std::string_view tag, std::initializer_list<Attribute> attributes) {
        return element(tag, std::span<const Attribute>(attributes.begin(), attributes.size()));
    }
    NodeId text(std::string_view text);
    void listen(std::string_view event);                               // on the open element
    void property(std::string_view name, const PropertyValue& value);  // on the open element
    void close();

    // Changes to nodes in the page.
    void set_attribute(NodeId id, std::string_view name, std::string_view value);
    void remove_attribute(NodeId id, std::string_view name);
    void set_text(NodeId id, std::string_view text);
    void set_property(NodeId id, std::string_view name, const PropertyValue& value);
    void listen_on(NodeId id, std::string_view event);
    void remove(NodeId id);

    bool empty() const { return m_out.empty(); }
    // The stream written since the last take, finished; the writer starts a new one after it.
    std::string take();

 private:
    // Where an op begins in m_out (the comma before its code).
    std::size_t op(StreamOp code);
    // An op on a node in the page: its code, then the node's id.
    void op_on(StreamOp code, NodeId id);
    void start();
    void number(std::uint64_t value);
    void string(std::string_view text);
    void escape_byte(unsigned char c);
    // A text of the stream's table: written out at its first use, then by its number.
    std::uint32_t shared(std::string_view text);
    void property_value(const PropertyValue& value);
    // A text or attribute value, written out and kept as a value of the open elements.
    void value(std::string_view text);

    // The table: its texts in order, and an open-addressing index over them (a stream looks up
    // a dozen short names per element, so the lookup is kept cheap).
    struct Slot {
        std::uint32_t hash = 0;
        int index = -1;  // into m_texts; -1: free
    };
    void grow_index();

    // Shapes (edit_stream_shapes.cpp): an element subtree is a shape's when it has the same
    // tags, attribute names, classes, listeners and structure; only its texts and other
    // attribute values differ. A shape's second element is defined in the page, which then
    // builds every later one by cloning it: a page of thousands of like rows costs a clone
    // each rather than a dozen DOM calls.
    struct Open {
        bool element = false;
        bool shareable = true;  // no property, no repeated or unusual attribute name
        std::uint32_t nodes = 1;
        std::uint64_t hash = 0;
        std::size_t out_start = 0;  // its element op in m_out
        std::size_t skeleton_start = 0;
        std::size_t values_start = 0;
        // The shapes in the page its children last came as, the latest first (-1: none): the
        // next child is most likely one of them.
        std::array<int, 4> recent{-1, -1, -1, -1};
    };
    // A value of an open element's subtree: written out in m_out, or its shape's model value
    // (an instance writes 0 for it).
    struct Value {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        int shape = -1;
        std::uint32_t slot = 0;
    };
    struct Shape {
        std::size_t skeleton_start = 0;  // its first element's skeleton in m_skeleton
        std::size_t skeleton_size = 0;
        std::uint64_t hash = 0;
        std::uint32_t nodes = 0;
        int page_number = -1;                     // -1: seen once, not defined in the page
        std::vector<std::string> model_values{};  // as written: quoted and escaped
        std::vector<std::string> model_texts{};   // the same as given, to compare a value before writing it
    };
    void skeleton(std::uint32_t token);
    void open(bool element, std::size_t out_start);
    void close_element();
    [[nodiscard]] int find_shape(const Open& closed) const;
    void add_shape(const Open& closed);
    void define_shape(int shape, const Open& closed);
    void write_instance(int shape, const Open& closed);
    [[nodiscard]] std::string_view value_text(const Value& value) const;
    [[nodiscard]] bool simple_name(std::uint32_t index);
    void clear_shapes();
    static void note_recent(Open& open, int shape);

    // Following (edit_stream_follow.cpp): a new element that starts like one of the shapes its
    // parent's children last came as is written as that shape's instance as it comes, checked
    // call by call against the shape's skeleton; at the first difference, what it wrote is
    // taken back and the calls so far are written again the usual way. A row of a long list
    // then costs no table lookups and is not written twice.
    struct Follow {
        int shape = -1;            // -1: not following
        std::size_t position = 0;  // the next token of the shape's skeleton
        std::uint32_t depth = 0;   // its elements open
        std::uint32_t slot = 0;    // its next value
        std::size_t out_start = 0;
        std::size_t values_start = 0;
        NodeId first_id = 0;
    };
    bool following() const { return m_follow.shape >= 0; }
    [[nodiscard]] bool start_follow(std::string_view tag, std::span<const Attribute> attributes);
    // Where the shape's skeleton goes on when the element's head matches it at `position`.
    [[nodiscard]] std::optional<std::size_t> head_matches(const Shape& shape, std::size_t position,
                                                          std::string_view tag,
                                                          std::span<const Attribute> attributes) const;
    [[nodiscard]] bool follow_element(std::string_view tag, std::span<const Attribute> attributes);
    void follow_values(std::span<const Attribute> attributes);
    // Where the next token of the shape followed is in m_skeleton; none past its end.
    [[nodiscard]] std::optional<std::size_t> next_token_at() const;
    [[nodiscard]] bool follow_text(std::string_view text);
    [[nodiscard]] bool follow_listen(std::string_view event);
    [[nodiscard]] bool follow_close();
    [[nodiscard]] bool expect(std::size_t at, std::uint32_t kind, std::string_view text) const;
    void follow_value(std::string_view text);
    void finish_follow();
    void abandon_follow();

    NodeId m_next_id;
    std::string m_out;
    std::size_t m_largest = 0;  // the largest stream so far: the next one is sized to it
    std::vector<std::string> m_texts;
    std::vector<Slot> m_slots = std::vector<Slot>(64);
    std::vector<signed char> m_simple_names;  // by table number: -1 not known yet, 0 no, 1 yes

    std::vector<Open> m_open;
    std::vector<std::uint32_t> m_skeleton;
    std::vector<Value> m_values;
    std::vector<Shape> m_shapes;
    std::vector<int> m_shape_slots = std::vector<int>(256, -1);  // open addressing by hash
    int m_shapes_defined = 0;
    std::string m_scratch;
    std::vector<std::uint32_t> m_scratch_lengths;
    Follow m_follow;
    bool m_replaying = false;  // writing a follow's calls again: none of them starts one
};

// Reads a stream back as edit values with explicit ids and inserts: what the page does, step
// by step. Fails on a stream that is not well formed.
[[nodiscard]] std::expected<EditBatch, std::string> read_edit_stream(std::string_view stream);

}  // namespace larkspur::platform::ui

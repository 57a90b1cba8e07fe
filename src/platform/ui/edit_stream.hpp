// The edit stream: how a window's edits reach its page, written straight into one string as
// the diff walks the tree, and read back by the page interpreter and the headless host. The
// format is described in EDIT_STREAM.md.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <cstdint>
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
};

// Writes one stream at a time. Created nodes take their ids in creation order, from
// `first_id` on; each stream starts with the id its first created node takes.
class EditStreamWriter {
 public:
    explicit EditStreamWriter(NodeId first_id) : m_next_id(first_id) {}

    // Creation: inside an open place or element. element() opens the element it creates;
    // close() ends the open element (it goes into its place then) or the open place.
    void place(NodeId parent, NodeId before);
    NodeId element(std::string_view tag, const std::vector<Attribute>& attributes);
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
    void start();
    void op(StreamOp code);
    void number(std::uint64_t value);
    void string(std::string_view text);
    // A text of the stream's table: written out at its first use, then by its number.
    void shared(std::string_view text);
    void attribute_value(std::string_view name, std::string_view value);
    void property_value(const PropertyValue& value);

    // The table: its texts in order, and an open-addressing index over them (a stream looks up
    // a dozen short names per element, so the lookup is kept cheap).
    struct Slot {
        std::uint32_t hash = 0;
        int index = -1;  // into m_texts; -1: free
    };
    void grow_index();

    NodeId m_next_id;
    std::string m_out;
    std::size_t m_largest = 0;  // the largest stream so far: the next one is sized to it
    std::vector<std::string> m_texts;
    std::vector<Slot> m_slots = std::vector<Slot>(64);
};

// Reads a stream back as edit values with explicit ids and inserts: what the page does, step
// by step. Fails on a stream that is not well formed.
[[nodiscard]] std::expected<EditBatch, std::string> read_edit_stream(std::string_view stream);

}  // namespace larkspur::platform::ui

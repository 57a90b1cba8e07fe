// Shapes in the edit stream: new elements found to repeat an earlier one's structure are sent
// as a clone of it with their own texts and attribute values (EDIT_STREAM.md, "Shapes").
//
// Every new element's skeleton (tags, attribute names, classes, listeners, structure; its
// values left out) is kept in m_skeleton while it is written, with a hash built as it grows.
// When an element closes, its skeleton is looked up: the first of a shape is only noted, the
// second is written as usual and defined in the page after its close, and each later one is
// taken back out of the stream and written as an instance of the shape.
#include <algorithm>

#include "platform/ui/edit_stream.hpp"
#include "platform/ui/edit_stream_shapes.hpp"

namespace larkspur::platform::ui {

namespace {

// Smaller elements cost the page as little to build as to clone.
constexpr std::uint32_t kShapeNodes = 4;
// Larger ones are mostly rows of their own (a long lane's stretch of blocks, each block a shape
// already): their skeletons seldom repeat whole, and when one starts to, following it only to
// drop it at a late difference costs the writer more than cloning it would save the page.
constexpr std::uint32_t kShapeNodesMost = 256;

}  // namespace

void EditStreamWriter::skeleton(std::uint32_t token) {
    m_skeleton.push_back(token);
    if (!m_open.empty()) m_open.back().hash = mix_skeleton(m_open.back().hash, token);
}

void EditStreamWriter::open(bool element, std::size_t out_start) {
    m_open.push_back({.element = element,
                      .hash = kSkeletonSeed,
                      .out_start = out_start,
                      .skeleton_start = m_skeleton.size(),
                      .values_start = m_values.size()});
}

// Names the page treats as written: an HTML attribute name in lower case.
bool EditStreamWriter::simple_name(std::uint32_t index) {
    if (m_simple_names.size() <= index) m_simple_names.resize(m_texts.size(), -1);
    signed char& known = m_simple_names[index];
    if (known < 0) {
        const std::string& name = m_texts[index];
        known = !name.empty() && name[0] >= 'a' && name[0] <= 'z' && std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        });
    }
    return known == 1;
}

std::string_view EditStreamWriter::value_text(const Value& value) const {
    if (value.shape >= 0) return m_shapes[static_cast<std::size_t>(value.shape)].model_values[value.slot];
    return std::string_view(m_out).substr(value.offset, value.length);
}

void EditStreamWriter::close_element() {
    skeleton(kCloseToken);
    const Open closed = m_open.back();
    m_open.pop_back();
    int in_page = -1;  // the shape the element now has in the page
    if (closed.shareable && closed.nodes >= kShapeNodes && closed.nodes <= kShapeNodesMost) {
        const int shape = find_shape(closed);
        if (shape >= 0 && m_shapes[static_cast<std::size_t>(shape)].page_number >= 0) {
            write_instance(shape, closed);
        } else {
            op(StreamOp::Close);
            if (shape >= 0) {
                define_shape(shape, closed);
            } else {
                add_shape(closed);
            }
        }
        if (shape >= 0) in_page = shape;
    } else {
        op(StreamOp::Close);
    }
    if (m_open.empty()) {
        m_values.clear();
        return;
    }
    Open& parent = m_open.back();
    if (in_page >= 0) note_recent(parent, in_page);
    parent.hash = mix_skeleton(parent.hash, closed.hash);
    parent.nodes += closed.nodes;
    parent.shareable = parent.shareable && closed.shareable;
}

int EditStreamWriter::find_shape(const Open& closed) const {
    const std::size_t size = m_skeleton.size() - closed.skeleton_start;
    const std::size_t mask = m_shape_slots.size() - 1;
    for (std::size_t at = closed.hash & mask; m_shape_slots[at] >= 0; at = (at + 1) & mask) {
        const Shape& shape = m_shapes[static_cast<std::size_t>(m_shape_slots[at])];
        if (shape.hash != closed.hash || shape.skeleton_size != size) continue;
        const auto mine = m_skeleton.begin() + static_cast<std::ptrdiff_t>(closed.skeleton_start);
        if (std::equal(mine, m_skeleton.end(),
                       m_skeleton.begin() + static_cast<std::ptrdiff_t>(shape.skeleton_start))) {
            return m_shape_slots[at];
        }
    }
    return -1;
}

void EditStreamWriter::add_shape(const Open& closed) {
    m_shapes.push_back({.skeleton_start = closed.skeleton_start,
                        .skeleton_size = m_skeleton.size() - closed.skeleton_start,
                        .hash = closed.hash,
                        .nodes = closed.nodes});
    if (m_shapes.size() * 2 > m_shape_slots.size()) {
        m_shape_slots.assign(m_shape_slots.size() * 2, -1);
        const std::size_t mask = m_shape_slots.size() - 1;
        for (std::size_t index = 0; index < m_shapes.size(); ++index) {
            std::size_t at = m_shapes[index].hash & mask;
            while (m_shape_slots[at] >= 0) at = (at + 1) & mask;
            m_shape_slots[at] = static_cast<int>(index);
        }
        return;
    }
    const std::size_t mask = m_shape_slots.size() - 1;
    std::size_t at = closed.hash & mask;
    while (m_shape_slots[at] >= 0) at = (at + 1) & mask;
    m_shape_slots[at] = static_cast<int>(m_shapes.size() - 1);
}

// The element just closed becomes the shape's model in the page. The page reads which of its
// attributes are values off the element; listeners it cannot see, so they are listed here, by
// node (counting the subtree's nodes in creation order from 0) and event.
void EditStreamWriter::define_shape(int shape, const Open& closed) {
    op(StreamOp::Define);
    const auto begin = m_skeleton.begin() + static_cast<std::ptrdiff_t>(closed.skeleton_start);
    m_out += ',';
    number(static_cast<std::uint64_t>(
        std::count_if(begin, m_skeleton.end(), [](std::uint32_t token) { return token_kind(token) == kListenToken; })));
    std::uint64_t node = 0;
    std::uint64_t element = 0;
    for (auto at = begin; at != m_skeleton.end(); ++at) {
        const std::uint32_t kind = token_kind(*at);
        if (kind == kElementToken) {
            element = node++;
        } else if (kind == kTextToken) {
            ++node;
        } else if (kind == kListenToken) {
            m_out += ',';
            number(element);
            m_out += ',';
            number(*at & kIndexMask);
        }
    }
    Shape& defined = m_shapes[static_cast<std::size_t>(shape)];
    defined.page_number = m_shapes_defined++;
    defined.model_values.clear();
    defined.model_texts.clear();
    for (std::size_t i = closed.values_start; i < m_values.size(); ++i) {
        defined.model_values.emplace_back(value_text(m_values[i]));
        defined.model_texts.push_back(unquoted(defined.model_values.back()));
    }
}

void EditStreamWriter::write_instance(int shape_index, const Open& closed) {
    const Shape& shape = m_shapes[static_cast<std::size_t>(shape_index)];
    const std::size_t count = m_values.size() - closed.values_start;
    // The values, read before the subtree's ops are taken out from under them: those that
    // differ from the model's go in m_scratch; the model's own are written as 0.
    constexpr std::uint32_t kModels = 0xFFFFFFFF;
    m_scratch.clear();
    std::vector<std::uint32_t>& lengths = m_scratch_lengths;
    lengths.clear();
    for (std::size_t slot = 0; slot < count; ++slot) {
        const std::string_view text = value_text(m_values[closed.values_start + slot]);
        if (slot < shape.model_values.size() && text == shape.model_values[slot]) {
            lengths.push_back(kModels);
        } else {
            m_scratch += text;
            lengths.push_back(static_cast<std::uint32_t>(text.size()));
        }
    }
    // Nothing taken back was needed in the page: the shape's table texts and the shapes
    // within it all came with the element that defined it.
    m_out.resize(closed.out_start);
    op(StreamOp::Instance);
    m_out += ',';
    number(static_cast<std::uint64_t>(shape.page_number));
    std::size_t from = 0;
    for (std::size_t slot = 0; slot < count; ++slot) {
        Value& value = m_values[closed.values_start + slot];
        m_out += ',';
        if (lengths[slot] == kModels) {
            m_out += '0';
            value = {.shape = shape_index, .slot = static_cast<std::uint32_t>(slot)};
        } else {
            value = {.offset = static_cast<std::uint32_t>(m_out.size()), .length = lengths[slot]};
            m_out.append(m_scratch, from, lengths[slot]);
            from += lengths[slot];
        }
    }
}

void EditStreamWriter::note_recent(Open& open, int shape) {
    if (open.recent.front() == shape) return;
    auto last = std::find(open.recent.begin(), open.recent.end(), shape);
    if (last == open.recent.end()) --last;
    std::move_backward(open.recent.begin(), last, last + 1);
    open.recent.front() = shape;
}

void EditStreamWriter::clear_shapes() {
    m_follow = {};
    m_open.clear();
    m_skeleton.clear();
    m_values.clear();
    m_shapes.clear();
    m_shape_slots.assign(256, -1);
    m_shapes_defined = 0;
}

}  // namespace larkspur::platform::ui

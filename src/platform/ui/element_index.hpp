// The elements of a window that have handlers, by node id, for the events the page sends.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/ui/node.hpp"

namespace larkspur::platform::ui::detail {

struct Mounted;

// Node ids only grow, so the entries are appended in order and found by halving; a dropped
// element leaves a hole until the holes are half the entries. A page registers thousands of
// elements at once, and this costs no allocation per element.
class ElementIndex {
 public:
    void add(NodeId id, Mounted* mounted);
    void drop(NodeId id);
    [[nodiscard]] Mounted* find(NodeId id) const;
    void clear();

 private:
    struct Entry {
        NodeId id = kNoNode;
        Mounted* mounted = nullptr;  // null: dropped
    };
    std::vector<Entry>::iterator position(NodeId id);

    std::vector<Entry> m_entries;
    std::size_t m_holes = 0;
};

}  // namespace larkspur::platform::ui::detail

// The mounted tree of a window: what is in the page now, node by node, with the component
// instances in it. Internal to the framework; the diff compares it with a fresh render.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/mounted_ptr.hpp"
#include "platform/ui/node.hpp"
#include "platform/ui/scope.hpp"

namespace larkspur::platform::ui::detail {

enum class MountedKind { Element, Text, Component, Fragment };

struct Mounted;

// The children of a mounted node in order, for a range-for; not for unlinking them on the way.
class MountedChildren {
 public:
    class Iterator {
     public:
        explicit Iterator(Mounted* at) : m_at(at) {}
        Mounted& operator*() const { return *m_at; }
        Iterator& operator++();
        bool operator==(const Iterator&) const = default;

     private:
        Mounted* m_at;
    };
    explicit MountedChildren(Mounted* first) : m_first(first) {}
    Iterator begin() const { return Iterator(m_first); }
    Iterator end() const { return Iterator(nullptr); }
    std::size_t size() const;  // counted: the children are a linked list

 private:
    Mounted* m_first;
};

// The children of an element or fragment are linked among themselves and owned by their
// parent: a page has thousands of elements, and a list of its own for each one's children
// would be one more allocation per element; the next sibling is at hand too.
struct Mounted {
    MountedKind kind = MountedKind::Fragment;
    Mounted* parent = nullptr;
    Mounted* first_child = nullptr;  // element or fragment
    Mounted* last_child = nullptr;
    Mounted* next_sibling = nullptr;
    Mounted* previous_sibling = nullptr;
    NodeId id = kNoNode;   // element or text; for an empty fragment its placeholder text
    std::string_view tag;  // an element's (a literal's)
    // A text node's text. An element's sole text child, when it has one and no other children,
    // is kept here too, with its id in `text_id`: most elements of a page hold one text, and a
    // node of its own for each would be tens of thousands more. It becomes a child node of its
    // own when the element's children change (lift_text), and inline again when they are one
    // text once more (inline_text).
    std::string text;
    NodeId text_id = kNoNode;
    AttributeList attributes;
    // Its listeners also list, without a handler, the events no longer handled.
    ElementExtras extras;
    std::unique_ptr<Scope> component;

    bool has_children() const { return first_child != nullptr; }
    MountedChildren children() const { return MountedChildren(first_child); }
    // Links `child`, which has no siblings yet, as the last child.
    void append(Mounted* child);
    // Links `child`, which has no siblings yet, before `next` (a child), or last when null.
    void insert_before(Mounted* child, Mounted* next);
    // Takes `child` out of the children; it keeps its subtree.
    void unlink(Mounted* child);
};

// The storage of one window's mounted nodes. A large page mounts and drops them by the ten
// thousand; taking them from chunks of the window's own, and keeping the dropped ones for the
// next, costs much less than the general heap one node at a time. Outlives every node it made.
class MountedPool {
 public:
    MountedPool() = default;
    MountedPool(const MountedPool&) = delete;
    MountedPool& operator=(const MountedPool&) = delete;

    MountedPtr make();
    // Destroys the node and its subtree and keeps their places for the next ones.
    void release(Mounted* mounted) noexcept;

 private:
    union Place {
        Place* next_free;
        alignas(Mounted) unsigned char bytes[sizeof(Mounted)];
    };
    static constexpr std::size_t kChunkPlaces = 256;

    std::vector<std::unique_ptr<Place[]>> m_chunks;
    std::size_t m_used_in_last = kChunkPlaces;  // places of the last chunk handed out so far
    Place* m_free = nullptr;
};

inline MountedChildren::Iterator& MountedChildren::Iterator::operator++() {
    m_at = m_at->next_sibling;
    return *this;
}

inline std::size_t MountedChildren::size() const {
    std::size_t count = 0;
    for (Iterator at = begin(); at != end(); ++at) ++count;
    return count;
}

}  // namespace larkspur::platform::ui::detail

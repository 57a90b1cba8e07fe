// The mounted tree of a window: what is in the page now, node by node, with the component
// instances in it. Internal to the framework; the diff compares it with a fresh render.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/mounted_ptr.hpp"
#include "platform/ui/node.hpp"
#include "platform/ui/scope.hpp"

namespace larkspur::platform::ui::detail {

enum class MountedKind { Element, Text, Component, Fragment };

struct Mounted {
    MountedKind kind = MountedKind::Fragment;
    Mounted* parent = nullptr;
    NodeId id = kNoNode;  // element or text; for an empty fragment its placeholder text
    std::string tag;
    std::vector<Attribute> attributes;
    std::vector<Property> properties;
    std::vector<Listener> listeners;
    std::vector<std::string> listened;  // events the page was asked to send
    std::string text;
    std::vector<MountedPtr> children;  // element or fragment
    std::unique_ptr<Scope> component;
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
    // Destroys the node and keeps its place for the next one.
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

}  // namespace larkspur::platform::ui::detail

// The pool of a window's mounted nodes, and the links between siblings.
#include "platform/ui/mounted.hpp"

#include <new>

namespace larkspur::platform::ui::detail {

void Mounted::append(Mounted* child) { insert_before(child, nullptr); }

// previous is next's previous sibling, or last_child when appending. For example, inserting X
// before B in A,B links A to X and X to B. In an empty list, X becomes both first_child and
// last_child.
void Mounted::insert_before(Mounted* child, Mounted* next) {
    child->parent = this;
    Mounted* previous = next != nullptr ? next->previous_sibling : last_child;
    child->previous_sibling = previous;
    child->next_sibling = next;
    (previous != nullptr ? previous->next_sibling : first_child) = child;
    (next != nullptr ? next->previous_sibling : last_child) = child;
}

// The child's links are cleared so that it can be inserted again. Its parent pointer is left as it
// was.
void Mounted::unlink(Mounted* child) {
    (child->previous_sibling != nullptr ? child->previous_sibling->next_sibling : first_child) = child->next_sibling;
    (child->next_sibling != nullptr ? child->next_sibling->previous_sibling : last_child) = child->previous_sibling;
    child->previous_sibling = nullptr;
    child->next_sibling = nullptr;
}

// A node goes back to the pool that made it.
void MountedDeleter::operator()(Mounted* mounted) const noexcept { pool->release(mounted); }

// A freed place is reused first. Otherwise the next place of the last chunk is handed out.
// m_used_in_last starts at 256, so the first make allocates a chunk.
MountedPtr MountedPool::make() {
    Place* place = m_free;
    if (place != nullptr) {
        m_free = place->next_free;
    } else {
        if (m_used_in_last == kChunkPlaces) {
            m_chunks.push_back(std::make_unique_for_overwrite<Place[]>(kChunkPlaces));
            m_used_in_last = 0;
        }
        place = &m_chunks.back()[m_used_in_last++];
    }
    // Default-initialised: every member has its initialiser, and zeroing the whole node first
    // would write it twice.
    return MountedPtr(new (place->bytes) Mounted, MountedDeleter{this});
}

void MountedPool::release(Mounted* mounted) noexcept {
    for (Mounted* child = mounted->first_child; child != nullptr;) {
        // The next sibling is read before release, because release writes its free link over the
        // child's bytes.
        Mounted* next = child->next_sibling;
        release(child);
        child = next;
    }
    mounted->~Mounted();
    Place* place = reinterpret_cast<Place*>(mounted);
    // Pushed on the free list, so the next make reuses this place first.
    place->next_free = m_free;
    m_free = place;
}

}  // namespace larkspur::platform::ui::detail

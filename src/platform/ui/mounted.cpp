// The pool of a window's mounted nodes.
#include "platform/ui/mounted.hpp"

#include <new>

namespace larkspur::platform::ui::detail {

void MountedDeleter::operator()(Mounted* mounted) const noexcept { pool->release(mounted); }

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
    return MountedPtr(new (place->bytes) Mounted(), MountedDeleter{this});
}

void MountedPool::release(Mounted* mounted) noexcept {
    mounted->~Mounted();
    Place* place = reinterpret_cast<Place*>(mounted);
    place->next_free = m_free;
    m_free = place;
}

}  // namespace larkspur::platform::ui::detail

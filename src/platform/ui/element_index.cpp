// The elements with handlers, by id: appended in order, found by halving.
#include "platform/ui/element_index.hpp"

#include <algorithm>

namespace larkspur::platform::ui::detail {

namespace {

// Compares an entry with a bare id, so lower_bound returns the first entry whose id is not below
// the wanted one.
constexpr auto kBeforeId = [](const auto& entry, NodeId wanted) { return entry.id < wanted; };

}  // namespace

std::vector<ElementIndex::Entry>::iterator ElementIndex::position(NodeId id) {
    return std::lower_bound(m_entries.begin(), m_entries.end(), id, kBeforeId);
}

void ElementIndex::add(NodeId id, Mounted* mounted) {
    // An id above the last entry keeps the vector sorted when appended, so the common case needs
    // no search.
    if (m_entries.empty() || m_entries.back().id < id) {
        m_entries.push_back({id, mounted});
        return;
    }
    auto at = position(id);
    // A matching id, live or dropped, is reused in place; refilling a hole takes it off the hole
    // count.
    if (at != m_entries.end() && at->id == id) {
        if (at->mounted == nullptr) --m_holes;
        at->mounted = mounted;
    } else {
        m_entries.insert(at, Entry{id, mounted});
    }
}

void ElementIndex::drop(NodeId id) {
    auto at = position(id);
    if (at == m_entries.end() || at->id != id || at->mounted == nullptr) return;
    at->mounted = nullptr;
    // Compacts once holes are more than half the entries: with 4 entries, the second hole gives 4
    // > 4 and waits, and the third gives 6 > 4 and erases all three.
    if (++m_holes * 2 > m_entries.size()) {
        std::erase_if(m_entries, [](const Entry& entry) { return entry.mounted == nullptr; });
        m_holes = 0;
    }
}

Mounted* ElementIndex::find(NodeId id) const {
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), id, kBeforeId);
    // A dropped entry still matches here and returns its null.
    return at != m_entries.end() && at->id == id ? at->mounted : nullptr;
}

void ElementIndex::clear() {
    m_entries.clear();
    m_holes = 0;
}

}  // namespace larkspur::platform::ui::detail

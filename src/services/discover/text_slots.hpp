// A flat hash table from texts (viewed, not copied) to one number each, for the value lookups of
// the key discovery, which meet every recorded value once and must not allocate per value.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace larkspur::services::discover {

class TextSlots {
 public:
    // Room for `expected` different texts without growing.
    explicit TextSlots(std::size_t expected) {
        m_slots.resize(std::bit_ceil(std::max<std::size_t>(16, expected * 2)));
        m_texts.reserve(expected);
        m_numbers.reserve(expected);
    }

    // The number kept for `text`; a text met for the first time gets `initial` and `inserted`.
    std::uint32_t& find_or_insert(std::string_view text, std::uint32_t initial, bool& inserted) {
        if (2 * (m_texts.size() + 1) > m_slots.size()) grow();
        const std::size_t hash = std::hash<std::string_view>{}(text);
        const std::uint32_t tag = tag_of(hash);
        for (std::size_t i = hash & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
            Slot& slot = m_slots[i];
            if (slot.tag == 0) {
                slot = Slot{.tag = tag, .index = static_cast<std::uint32_t>(m_texts.size())};
                m_texts.push_back(text);
                m_numbers.push_back(initial);
                inserted = true;
                return m_numbers.back();
            }
            if (slot.tag == tag && m_texts[slot.index] == text) {
                inserted = false;
                return m_numbers[slot.index];
            }
        }
    }

 private:
    // The slots are small and hold only a part of the hash and the position of the text, so the
    // table stays compact; texts and numbers lie in insertion order beside it.
    struct Slot {
        std::uint32_t tag = 0;  // 0 marks an empty slot
        std::uint32_t index = 0;
    };

    static std::uint32_t tag_of(std::size_t hash) { return static_cast<std::uint32_t>(hash >> 32) | 1u; }

    void grow() {
        std::vector<Slot> grown(m_slots.size() * 2);
        for (std::uint32_t index = 0; index < m_texts.size(); ++index) {
            const std::size_t hash = std::hash<std::string_view>{}(m_texts[index]);
            std::size_t i = hash & (grown.size() - 1);
            while (grown[i].tag != 0) i = (i + 1) & (grown.size() - 1);
            grown[i] = Slot{.tag = tag_of(hash), .index = index};
        }
        m_slots.swap(grown);
    }

    std::vector<Slot> m_slots;
    std::vector<std::string_view> m_texts;
    std::vector<std::uint32_t> m_numbers;
};

}  // namespace larkspur::services::discover

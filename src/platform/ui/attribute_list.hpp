// The attributes of an element: a list that keeps its first attribute inside itself. Nearly
// every element of a page has one attribute, its class, and a page of tens of thousands of
// elements would otherwise make as many allocations for them; only a second attribute moves
// the list to the heap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace larkspur::platform::ui {

struct Attribute {
    std::string_view name{};  // a literal's
    std::string value{};
    bool operator==(const Attribute&) const = default;
};

class AttributeList {
 public:
    AttributeList() noexcept = default;
    AttributeList(std::initializer_list<Attribute> attributes) {
        reserve(attributes.size());
        for (const Attribute& attribute : attributes) push_back(attribute);
    }
    AttributeList(const AttributeList& other) {
        reserve(other.m_size);
        for (const Attribute& attribute : other) push_back(attribute);
    }
    AttributeList(AttributeList&& other) noexcept { take(std::move(other)); }
    AttributeList& operator=(const AttributeList& other) {
        if (this != &other) *this = AttributeList(other);
        return *this;
    }
    AttributeList& operator=(AttributeList&& other) noexcept {
        if (this != &other) {
            release();
            take(std::move(other));
        }
        return *this;
    }
    ~AttributeList() { release(); }

    Attribute* begin() noexcept { return data(); }
    Attribute* end() noexcept { return data() + m_size; }
    const Attribute* begin() const noexcept { return data(); }
    const Attribute* end() const noexcept { return data() + m_size; }
    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    Attribute& operator[](std::size_t at) noexcept { return data()[at]; }
    const Attribute& operator[](std::size_t at) const noexcept { return data()[at]; }
    operator std::span<const Attribute>() const noexcept { return {data(), m_size}; }  // NOLINT: implicit

    void reserve(std::size_t capacity) {
        if (capacity > m_capacity) grow(capacity);
    }
    void push_back(Attribute attribute) { emplace_back(attribute.name, std::move(attribute.value)); }
    template <class Value>
    Attribute& emplace_back(std::string_view name, Value&& value) {
        if (m_size == m_capacity) grow(std::max<std::size_t>(3, m_capacity * 2));
        Attribute* made = new (data() + m_size) Attribute{name, std::string(std::forward<Value>(value))};
        ++m_size;
        return *made;
    }

    bool operator==(const AttributeList& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }

 private:
    Attribute* data() noexcept {
        return m_heap != nullptr ? m_heap : std::launder(reinterpret_cast<Attribute*>(m_inline));
    }
    const Attribute* data() const noexcept {
        return m_heap != nullptr ? m_heap : std::launder(reinterpret_cast<const Attribute*>(m_inline));
    }

    void grow(std::size_t capacity) {
        Attribute* heap = std::allocator<Attribute>().allocate(capacity);
        Attribute* from = data();
        for (std::size_t i = 0; i < m_size; ++i) {
            new (heap + i) Attribute(std::move(from[i]));
            from[i].~Attribute();
        }
        if (m_heap != nullptr) std::allocator<Attribute>().deallocate(m_heap, m_capacity);
        m_heap = heap;
        m_capacity = static_cast<std::uint32_t>(capacity);
    }

    // Leaves the list empty, its storage the inline one.
    void release() noexcept {
        std::destroy_n(data(), m_size);
        if (m_heap != nullptr) std::allocator<Attribute>().deallocate(m_heap, m_capacity);
        m_heap = nullptr;
        m_size = 0;
        m_capacity = 1;
    }

    // Into an empty list with inline storage; leaves `other` empty.
    void take(AttributeList&& other) noexcept {
        if (other.m_heap != nullptr) {
            m_heap = std::exchange(other.m_heap, nullptr);
            m_capacity = std::exchange(other.m_capacity, 1);
        } else if (other.m_size == 1) {
            Attribute* held = other.data();
            new (m_inline) Attribute(std::move(*held));
            held->~Attribute();
        }
        m_size = std::exchange(other.m_size, 0);
    }

    alignas(Attribute) unsigned char m_inline[sizeof(Attribute)];
    Attribute* m_heap = nullptr;
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = 1;
};

}  // namespace larkspur::platform::ui

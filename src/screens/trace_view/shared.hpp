// A trace, or a lane of one, as the views' props hold it: shared with whoever holds it (Home
// keeps the followed trace in a signal, the view hands each row its lane), so handing it on
// copies none of its thousands of events, and props that hold the same one compare at once.
// Never changed once shared.
#pragma once

#include "services/trace/records.hpp"

#include <memory>
#include <utility>

namespace larkspur::screens::trace_view {

template <class T>
class Shared {
 public:
    Shared() : m_value(std::make_shared<const T>()) {}
    Shared(T value) : m_value(std::make_shared<const T>(std::move(value))) {}  // NOLINT: implicit
    // Not null.
    Shared(std::shared_ptr<const T> value) : m_value(std::move(value)) {}  // NOLINT: implicit
    const T& get() const { return *m_value; }
    const std::shared_ptr<const T>& pointer() const { return m_value; }
    // The same one: the same object, or equal contents.
    bool operator==(const Shared& other) const { return m_value == other.m_value || *m_value == *other.m_value; }

 private:
    std::shared_ptr<const T> m_value;
};

using SharedTrace = Shared<services::trace::TraceResult>;
using SharedLane = Shared<services::trace::Lane>;

}  // namespace larkspur::screens::trace_view

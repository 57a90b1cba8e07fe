// An immutable JSON value shared by its copies, for documents that travel through props and
// records many times: copying costs one reference count, and equal copies compare at once.
#pragma once

#include <memory>
#include <utility>

#include "platform/json/json.hpp"

namespace larkspur::platform::json {

class SharedJson {
 public:
    SharedJson() : m_value(null_value()) {}
    SharedJson(Json value) : m_value(std::make_shared<const Json>(std::move(value))) {}  // NOLINT: implicit by design

    const Json& get() const { return *m_value; }
    operator const Json&() const { return *m_value; }  // NOLINT: reads like the value it holds
    const Json& operator*() const { return *m_value; }
    const Json* operator->() const { return m_value.get(); }

    // The same value held: the same object, or equal contents.
    bool operator==(const SharedJson& other) const { return m_value == other.m_value || *m_value == *other.m_value; }

 private:
    static const std::shared_ptr<const Json>& null_value() {
        static const std::shared_ptr<const Json> kNull = std::make_shared<const Json>();
        return kNull;
    }

    std::shared_ptr<const Json> m_value;
};

}  // namespace larkspur::platform::json

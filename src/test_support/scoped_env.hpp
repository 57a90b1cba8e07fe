// One environment variable set (or removed) for the life of the object, then put back as it was.
#pragma once

#include <optional>
#include <string>

namespace larkspur::test_support {

class ScopedEnv {
 public:
    // std::nullopt removes the variable for the object's life.
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
    std::string m_name;
    std::optional<std::string> m_old;
};

}  // namespace larkspur::test_support

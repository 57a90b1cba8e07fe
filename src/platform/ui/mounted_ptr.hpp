// An owning pointer to a mounted node, which goes back to its window's pool when dropped.
#pragma once

#include <memory>

namespace larkspur::platform::ui::detail {

struct Mounted;
class MountedPool;

struct MountedDeleter {
    MountedPool* pool = nullptr;
    void operator()(Mounted* mounted) const noexcept;
};

using MountedPtr = std::unique_ptr<Mounted, MountedDeleter>;

}  // namespace larkspur::platform::ui::detail

// The per-user folders after the XDG base directory rules.
#include "platform/folders/folders.hpp"

#include <cstdlib>

namespace larkspur::platform::folders {
namespace {

std::optional<std::filesystem::path> variable_path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::filesystem::path(value);
}

// An XDG variable counts only when it holds an absolute path; the XDG rules say to ignore a
// relative one.
std::filesystem::path xdg_folder(const char* variable, const std::filesystem::path& below_home) {
    if (auto path = variable_path(variable); path && path->is_absolute()) return *path;
    if (auto home = user_profile()) return *home / below_home;
    return ".";
}

}  // namespace

std::filesystem::path roaming_app_data() { return xdg_folder("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path local_app_data() {
    return xdg_folder("XDG_DATA_HOME", std::filesystem::path(".local") / "share");
}

std::optional<std::filesystem::path> user_profile() { return variable_path("HOME"); }

}  // namespace larkspur::platform::folders

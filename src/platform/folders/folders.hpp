// The per-user folders of the desktop, worked out afresh from the environment at every call,
// so a change of the environment is seen by the next call.
#pragma once

#include <filesystem>
#include <optional>

namespace larkspur::platform::folders {

// Settings that follow the user: $XDG_CONFIG_HOME, else $HOME/.config, else ".".
[[nodiscard]] std::filesystem::path roaming_app_data();

// Data kept on this machine: $XDG_DATA_HOME, else $HOME/.local/share, else ".".
[[nodiscard]] std::filesystem::path local_app_data();

// The user's home folder ($HOME), or none when it is not set or empty.
[[nodiscard]] std::optional<std::filesystem::path> user_profile();

}  // namespace larkspur::platform::folders

// The background update check of a window: after 3 s, unless DISABLE_UPDATE_CHECK is set,
// the release feed is fetched as a blocking job and a newer release is handed to the window.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/ui/ui.hpp"
#include "update_check/feed.hpp"

namespace larkspur {

inline constexpr std::string_view kDisableUpdateCheckVariable = "DISABLE_UPDATE_CHECK";
inline constexpr std::chrono::milliseconds kUpdateCheckDelay{3000};

// Blocks for the request; gives an UpdateInfo only for a newer release.
using FetchUpdate = std::function<std::optional<update_check::UpdateInfo>()>;

// The fetch every window's check uses: the release server's feed, unless replaced (tests put a
// local stand-in here). Set it before windows open; it is read on the UI thread.
void set_update_fetch(FetchUpdate fetch);
[[nodiscard]] FetchUpdate update_fetch();

// Writes `update_info` once, when a newer release was found; every failure ends silently.
platform::ui::Task check_for_update(platform::ui::Signal<std::optional<update_check::UpdateInfo>> update_info,
                                    FetchUpdate fetch);

}  // namespace larkspur

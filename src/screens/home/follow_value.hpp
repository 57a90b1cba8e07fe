// FollowValue: the panel at the top of the Trace tab where a value of the chosen key is typed,
// picked from the suggestions or from the recent values, and followed.
#pragma once

#include "platform/ui/ui.hpp"
#include "services/local_store/records.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace larkspur::screens::home {

namespace ui = larkspur::platform::ui;

// The panel owns only the text of its input; suggestions, busy flags and recent values are
// Home's, and every action goes back through the callbacks.
struct FollowValueProps {
    std::string key_name{};
    std::vector<services::local_store::Entry> recent{};  // newest first
    std::vector<std::string> suggestions{};
    ui::Callback<std::string> on_follow{};
    ui::Callback<std::string> on_input{};
    ui::Callback<> on_clear{};
    bool tracing = false;
    bool searching = false;
    bool operator==(const FollowValueProps&) const = default;
};

// A value short enough for a chip: more than 20 characters become the first 10, "…" and the
// last 6; shorter ones stay as they are. Counted in Unicode scalar values, never cut inside one.
[[nodiscard]] std::string shorten_value(std::string_view value);

[[nodiscard]] ui::Node render_follow_value(ui::Scope& cx, const FollowValueProps& props);

inline constexpr ui::Component<FollowValueProps> FollowValue{"larkspur::screens::home::FollowValue",
                                                             &render_follow_value};

}  // namespace larkspur::screens::home

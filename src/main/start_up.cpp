// Search path, logging default, titles and window configuration.
#include "main/start_up.hpp"

#include <array>
#include <cstdlib>
#include <set>
#include <vector>

#include "larkspur_version.hpp"
#include "platform/folders/folders.hpp"
#include "platform/text/text.hpp"

namespace larkspur {
namespace {

// PATH is split on this character and rebuilt with it, so the result written by setenv is a
// colon-joined list.
constexpr char kPathSeparator = ':';
// These folders are appended after the entries already in PATH, in this order. A folder that PATH
// already holds keeps its earlier place and is not repeated, so "/x:/usr/bin" gains every folder
// here except /usr/bin.
constexpr std::array<std::string_view, 7> kToolFolders = {
    "/opt/homebrew/bin", "/opt/homebrew/sbin", "/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin",
};
constexpr int kWindowWidth = 1100;
constexpr int kWindowHeight = 760;

// Empty pieces are kept: "a::b" gives "a", "", "b", and an empty text gives one empty piece. The
// last piece is taken when find returns npos, because substr(0, npos) runs to the end.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

}  // namespace

// getenv needs a NUL-terminated name, hence the copy. A value is rejected only when to_valid_utf8
// would change it. An empty value is returned as set.
std::optional<std::string> text_variable(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    const std::string_view bytes(value);
    if (platform::text::to_valid_utf8(bytes) != bytes) return std::nullopt;
    return std::string(bytes);
}

void extend_search_path() {
    // An absent or non-UTF-8 PATH becomes one empty entry, which the loop below drops.
    std::vector<std::string> entries = split(text_variable("PATH").value_or(""), kPathSeparator);
    entries.insert(entries.end(), kToolFolders.begin(), kToolFolders.end());
    // The profile path is repaired rather than rejected, so a home with invalid bytes still adds
    // an entry, with replacement characters.
    if (const auto profile = platform::folders::user_profile()) {
        entries.push_back(platform::text::to_valid_utf8((*profile / ".local" / "bin").string()));
    }
    // Duplicates are found after trimming and compared exactly, so /A and /a both stay.
    std::set<std::string> seen;
    std::string path;
    for (const std::string& entry : entries) {
        std::string trimmed = platform::text::trim(entry);
        if (trimmed.empty() || !seen.insert(trimmed).second) continue;
        if (!path.empty()) path += kPathSeparator;
        path += trimmed;
    }
    ::setenv("PATH", path.c_str(), 1);
}

// Any set value, the empty one included, is left alone.
void set_log_filter_default() {
    if (text_variable(kLogFilterVariable)) return;
    ::setenv(std::string(kLogFilterVariable).c_str(), std::string(kLogFilterDefault).c_str(), 1);
}

std::string first_window_title() { return std::string("larkspur ") + kVersion; }

std::string account_window_title(std::string_view account_name) {
    return first_window_title() + " — " + std::string(account_name);
}

platform::ui::WindowConfig make_desktop_config(std::string title) {
    return platform::ui::WindowConfig{
        .title = std::move(title),
        .width = kWindowWidth,
        .height = kWindowHeight,
        .data_folder = (platform::folders::local_app_data() / "larkspur").string(),
    };
}

}  // namespace larkspur

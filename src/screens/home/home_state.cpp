// The scan status test for the grant, the age of a scan, and the chosen key.
#include "screens/home/home_state.hpp"

#include <fmt/format.h>

#include <chrono>

namespace larkspur::screens::home {

bool needs_grant(const ScanStatus& status) {
    const auto* failed = std::get_if<ScanStatus::Failed>(&status.state);
    return failed != nullptr && failed->error.find("403") != std::string::npos;
}

std::int64_t unix_now() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string age_text(std::int64_t scanned_at, std::int64_t now) {
    if (scanned_at > now) return "just now";
    // Unsigned, so that any stored time (a hand-edited cache too) gives its true distance.
    const std::uint64_t age = static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(scanned_at);
    if (age < 60) return "just now";
    if (age < 3600) return fmt::format("{}m ago", age / 60);
    if (age < 86400) return fmt::format("{}h ago", age / 3600);
    return fmt::format("{}d ago", age / 86400);
}

std::string age_text(std::int64_t scanned_at) { return age_text(scanned_at, unix_now()); }

const KeyCandidate* chosen_key(const LinkDiscovery& analysis, std::string_view key_field) {
    for (const KeyCandidate& candidate : analysis.keys) {
        if (candidate.id == key_field) return &candidate;
    }
    return nullptr;
}

}  // namespace larkspur::screens::home

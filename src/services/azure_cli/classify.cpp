// The CLI's error output reduced to its first meaningful line or to the expired-sign-in text.
#include "services/azure_cli/classify.hpp"

#include "platform/text/text.hpp"

#include <array>
#include <string>

namespace larkspur::services::azure_cli {
namespace {

namespace text = platform::text;

// Texts the CLI and Entra ID use when a refresh token is no longer accepted; matched with
// letter case, as the CLI prints them.
constexpr std::array<std::string_view, 4> kExpiredMarkers = {
    "AADSTS70043",
    "AADSTS700082",
    "AADSTS50173",
    "refresh token has expired",
};

constexpr std::string_view kErrorPrefix = "ERROR:";
constexpr std::size_t kMessageLimit = 220;

std::string first_non_blank_line(std::string_view output) {
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        const std::string line = text::trim(output.substr(0, end));
        if (!line.empty()) return line;
        if (end == std::string_view::npos) break;
        output.remove_prefix(end + 1);
    }
    return "unknown error";
}

}  // namespace

AzFailure classify_az_error(std::string_view standard_error) {
    const std::string trimmed = text::trim(standard_error);
    for (std::string_view marker : kExpiredMarkers) {
        if (trimmed.find(marker) != std::string::npos) {
            return {.message = std::string(kExpiredSignInMessage), .expired = true};
        }
    }
    const std::string line = first_non_blank_line(trimmed);
    std::string_view line_view = line;
    while (line_view.starts_with(kErrorPrefix)) line_view.remove_prefix(kErrorPrefix.size());
    return {.message = text::first_scalars(text::trim(line_view), kMessageLimit), .expired = false};
}

}  // namespace larkspur::services::azure_cli

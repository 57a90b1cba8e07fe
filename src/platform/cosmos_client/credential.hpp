// The developer-tools credential: access tokens from the Azure CLI, else the Azure Developer CLI,
// kept until shortly before they expire.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace larkspur::platform::cosmos_client {

inline constexpr std::string_view kCosmosScope = "https://cosmos.azure.com/.default";

// A cached token is used while it is valid for at least this much longer.
inline constexpr std::chrono::minutes kTokenRefreshMargin{5};

struct AccessToken {
    std::string secret{};  // never logged, shown or put into an error text
    std::chrono::system_clock::time_point expires_on{};
    bool operator==(const AccessToken&) const = default;
};

struct DeveloperToolsCredential {
    std::string scope{kCosmosScope};
    std::optional<AccessToken> cached{};
    bool operator==(const DeveloperToolsCredential&) const = default;
};

// The cached token, or a new one from `az account get-access-token`, else from `azd auth token`.
// The error names each tool's failure, never any part of a token.
[[nodiscard]] std::expected<std::string, std::string> get_token(DeveloperToolsCredential& credential);

// The JSON printed by `az account get-access-token --output json`: accessToken, expires_on
// (Unix seconds, as a number or a text of digits).
[[nodiscard]] std::expected<AccessToken, std::string> read_az_token(std::string_view output);

// The JSON printed by `azd auth token --output json`: token, expiresOn (RFC 3339).
[[nodiscard]] std::expected<AccessToken, std::string> read_azd_token(std::string_view output);

// "2024-05-01T12:30:00Z", with optional fraction and a numeric offset instead of Z.
[[nodiscard]] std::optional<std::chrono::sys_seconds> parse_rfc3339(std::string_view text);

}  // namespace larkspur::platform::cosmos_client

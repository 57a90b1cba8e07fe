// The developer-tools credential: access tokens from the Azure CLI, else the Azure Developer CLI,
// kept for the whole program until shortly before they expire.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace larkspur::platform::cosmos_client {

inline constexpr std::string_view kCosmosScope = "https://cosmos.azure.com/.default";

// A cached token is used while it is valid for at least this much longer.
inline constexpr std::chrono::minutes kTokenRefreshMargin{5};
// A token whose expiry could not be read is used for at most this long after it was fetched.
inline constexpr std::chrono::minutes kUnknownExpiryLifetime{5};

// How long az or azd may take to print a token before the run is ended, as for every other az
// command but the sign-in.
inline constexpr std::chrono::seconds kToolTimeLimit{120};

struct AccessToken {
    std::string secret{};                                               // never logged, shown or put into an error text
    std::optional<std::chrono::system_clock::time_point> expires_on{};  // none when the tool's was unreadable
    bool operator==(const AccessToken&) const = default;
};

struct DeveloperToolsCredential {
    std::string scope{kCosmosScope};
    bool operator==(const DeveloperToolsCredential&) const = default;
};

// A token for the credential's scope: the program's cached one, or a new one from
// `az account get-access-token`, else from `azd auth token`. Callers that ask while the tools
// run wait for that one run. The error names each tool's failure, never any part of a token.
[[nodiscard]] std::expected<std::string, std::string> get_token(const DeveloperToolsCredential& credential);

// The limit on one token run; tests shorten it.
[[nodiscard]] std::chrono::milliseconds tool_time_limit();
void set_tool_time_limit(std::chrono::milliseconds limit);

// Drops `token` from the cache once the service refused it; a newer one stays.
void forget_token(const DeveloperToolsCredential& credential, std::string_view token);

// Drops every cached token, so that a new sign-in, perhaps of someone else, is never served an
// old one.
void forget_tokens();

// When a token fetched at `fetched_at` is fetched again: 5 minutes before it expires, or 5
// minutes after it was fetched when its expiry is unknown.
[[nodiscard]] std::chrono::system_clock::time_point refresh_time(const AccessToken& token,
                                                                 std::chrono::system_clock::time_point fetched_at);

// The JSON printed by `az account get-access-token --output json`: accessToken, and expires_on
// (Unix seconds, as a number or a text of digits) or, from CLIs that print only that,
// expiresOn (local time, "2026-12-16 10:15:00.123456").
[[nodiscard]] std::expected<AccessToken, std::string> read_az_token(std::string_view output);

// The JSON printed by `azd auth token --output json`: token, expiresOn (RFC 3339). An empty (or
// blank) token is refused by both readers, as unreadable output is.
[[nodiscard]] std::expected<AccessToken, std::string> read_azd_token(std::string_view output);

// "2024-05-01T12:30:00Z", with optional fraction and a numeric offset instead of Z.
[[nodiscard]] std::optional<std::chrono::sys_seconds> parse_rfc3339(std::string_view text);

// "2024-05-01 12:30:00.123456" (the fraction optional) in the local time zone, as the Azure CLI
// writes expiresOn.
[[nodiscard]] std::optional<std::chrono::sys_seconds> parse_cli_local_time(std::string_view text);

// Unix seconds as an expiry, clamped to what the clock can hold (1970 to 2200).
[[nodiscard]] std::chrono::system_clock::time_point expiry_from_seconds(std::int64_t seconds);

}  // namespace larkspur::platform::cosmos_client

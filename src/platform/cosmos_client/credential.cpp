// Runs az, then azd, through the process runner for a Cosmos DB token and caches the result.
#include "platform/cosmos_client/credential.hpp"

#include "platform/json/json.hpp"
#include "platform/process/process.hpp"
#include "platform/text/text.hpp"

#include <charconv>
#include <vector>

namespace larkspur::platform::cosmos_client {
namespace {

using json::Json;
using Clock = std::chrono::system_clock;

struct TokenSource {
    std::string program;
    std::string tool_name;
    std::vector<std::string> arguments;
    std::expected<AccessToken, std::string> (*read)(std::string_view);
};

std::vector<TokenSource> token_sources(const std::string& scope) {
    return {
        {"az", "Azure CLI", {"account", "get-access-token", "--output", "json", "--scope", scope}, read_az_token},
        {"azd", "Azure Developer CLI", {"auth", "token", "--output", "json", "--scope", scope}, read_azd_token},
    };
}

// The first non-blank line of a tool's standard error, short enough for an error text.
std::string first_error_line(std::string_view standard_error) {
    std::string decoded = text::to_valid_utf8(standard_error);
    std::string_view rest = decoded;
    while (!rest.empty()) {
        auto end = rest.find('\n');
        std::string line = text::trim(rest.substr(0, end));
        if (!line.empty()) {
            return text::first_scalars(line, 300);
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return {};
}

std::expected<AccessToken, std::string> token_from(const TokenSource& source) {
    auto run = process::run_to_end(source.program, source.arguments);
    if (!run) {
        if (run.error().kind == process::StartFailureKind::NotFound) {
            return std::unexpected(source.tool_name + " ('" + source.program + "') not found on PATH");
        }
        return std::unexpected(run.error().message);
    }
    if (run->exit_code != 0) {
        std::string line = first_error_line(run->standard_error);
        if (line.empty()) {
            return std::unexpected("exited with code " + std::to_string(run->exit_code));
        }
        return std::unexpected(line);
    }
    return source.read(run->standard_output);
}

std::optional<Json> parse_object(std::string_view output) {
    Json value = Json::parse(output, nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> digits_value(std::string_view digits) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
        return std::nullopt;
    }
    return value;
}

// Reads `count` digits at `position`, moving it past them.
std::optional<int> fixed_digits(std::string_view text, std::size_t& position, std::size_t count) {
    if (position + count > text.size()) {
        return std::nullopt;
    }
    std::string_view digits = text.substr(position, count);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    auto value = digits_value(digits);
    if (!value) {
        return std::nullopt;
    }
    position += count;
    return static_cast<int>(*value);
}

bool expect_char(std::string_view text, std::size_t& position, std::string_view allowed) {
    if (position >= text.size() || allowed.find(text[position]) == std::string_view::npos) {
        return false;
    }
    ++position;
    return true;
}

}  // namespace

std::expected<std::string, std::string> get_token(DeveloperToolsCredential& credential) {
    if (credential.cached && Clock::now() + kTokenRefreshMargin < credential.cached->expires_on) {
        return credential.cached->secret;
    }
    std::string failures;
    for (const auto& source : token_sources(credential.scope)) {
        auto token = token_from(source);
        if (token) {
            credential.cached = *token;
            return token->secret;
        }
        failures += (failures.empty() ? "" : "; ") + source.program + ": " + token.error();
    }
    return std::unexpected("no developer tool gave a token (" + failures + ")");
}

std::expected<AccessToken, std::string> read_az_token(std::string_view output) {
    auto value = parse_object(output);
    if (!value || !value->contains("accessToken") || !(*value)["accessToken"].is_string()) {
        return std::unexpected(std::string("unreadable token output"));
    }
    AccessToken token{.secret = (*value)["accessToken"].get<std::string>()};
    // Without a readable expiry the token serves the request at hand and is fetched again next time.
    if (auto found = value->find("expires_on"); found != value->end()) {
        std::optional<std::int64_t> seconds;
        if (found->is_number_integer()) {
            seconds = found->get<std::int64_t>();
        } else if (found->is_string()) {
            seconds = digits_value(found->get_ref<const std::string&>());
        }
        if (seconds) {
            token.expires_on = Clock::time_point(std::chrono::seconds(*seconds));
        }
    }
    return token;
}

std::expected<AccessToken, std::string> read_azd_token(std::string_view output) {
    auto value = parse_object(output);
    if (!value || !value->contains("token") || !(*value)["token"].is_string()) {
        return std::unexpected(std::string("unreadable token output"));
    }
    AccessToken token{.secret = (*value)["token"].get<std::string>()};
    if (auto found = value->find("expiresOn"); found != value->end() && found->is_string()) {
        if (auto expiry = parse_rfc3339(found->get_ref<const std::string&>())) {
            token.expires_on = *expiry;
        }
    }
    return token;
}

std::optional<std::chrono::sys_seconds> parse_rfc3339(std::string_view text) {
    using namespace std::chrono;
    std::size_t at = 0;
    auto year_value = fixed_digits(text, at, 4);
    if (!year_value || !expect_char(text, at, "-")) return std::nullopt;
    auto month_value = fixed_digits(text, at, 2);
    if (!month_value || !expect_char(text, at, "-")) return std::nullopt;
    auto day_value = fixed_digits(text, at, 2);
    if (!day_value || !expect_char(text, at, "Tt ")) return std::nullopt;
    auto hour_value = fixed_digits(text, at, 2);
    if (!hour_value || !expect_char(text, at, ":")) return std::nullopt;
    auto minute_value = fixed_digits(text, at, 2);
    if (!minute_value || !expect_char(text, at, ":")) return std::nullopt;
    auto second_value = fixed_digits(text, at, 2);
    if (!second_value) return std::nullopt;
    if (at < text.size() && text[at] == '.') {
        ++at;
        std::size_t digits_start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        if (at == digits_start) return std::nullopt;
    }
    minutes offset{0};
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        int sign = text[at] == '-' ? -1 : 1;
        ++at;
        auto offset_hours = fixed_digits(text, at, 2);
        if (!offset_hours || !expect_char(text, at, ":")) return std::nullopt;
        auto offset_minutes = fixed_digits(text, at, 2);
        if (!offset_minutes || *offset_hours > 23 || *offset_minutes > 59) return std::nullopt;
        offset = minutes(sign * (*offset_hours * 60 + *offset_minutes));
    } else if (!expect_char(text, at, "Zz")) {
        return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
    year_month_day date{year{*year_value}, month{static_cast<unsigned>(*month_value)},
                        day{static_cast<unsigned>(*day_value)}};
    if (!date.ok() || *hour_value > 23 || *minute_value > 59 || *second_value > 60) return std::nullopt;
    return sys_days(date) + hours(*hour_value) + minutes(*minute_value) + seconds(*second_value) - offset;
}

}  // namespace larkspur::platform::cosmos_client

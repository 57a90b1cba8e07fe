// Runs az, then azd, through the process runner for a token, and keeps the tokens of the whole
// program: one cache per scope and tool, so that every client of every window shares them.
#include "platform/cosmos_client/credential.hpp"

#include "platform/process/process.hpp"
#include "platform/text/text.hpp"

#include <atomic>
#include <fmt/format.h>
#include <future>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace larkspur::platform::cosmos_client {
namespace {

using Clock = std::chrono::system_clock;
using TokenResult = std::expected<std::string, std::string>;

struct TokenSource {
    std::string program;
    std::string tool_name;
    std::vector<std::string> arguments;
    std::expected<AccessToken, std::string> (*read)(std::string_view);
};

// In the order they are tried; a token is cached under its tool's place in this list.
std::vector<TokenSource> token_sources(const std::string& scope) {
    return {
        {"az", "Azure CLI", {"account", "get-access-token", "--output", "json", "--scope", scope}, read_az_token},
        {"azd", "Azure Developer CLI", {"auth", "token", "--output", "json", "--scope", scope}, read_azd_token},
    };
}
constexpr std::size_t kSourceCount = 2;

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

std::atomic<std::int64_t> g_tool_time_limit_ms{std::chrono::milliseconds(kToolTimeLimit).count()};

std::expected<AccessToken, std::string> token_from(const TokenSource& source) {
    const auto limit = tool_time_limit();
    auto run = process::run_to_end(source.program, source.arguments, {.time_limit = limit});
    if (!run) {
        if (run.error().kind == process::StartFailureKind::NotFound) {
            return std::unexpected(source.tool_name + " ('" + source.program + "') not found on PATH");
        }
        if (run.error().kind == process::StartFailureKind::TimedOut) {
            // "az account get-access-token timed out after 120 s", as the other az commands say it.
            return std::unexpected(fmt::format("{} {} {} timed out after {:g} s", source.program, source.arguments[0],
                                               source.arguments[1], static_cast<double>(limit.count()) / 1000.0));
        }
        if (run.error().kind == process::StartFailureKind::TooMuchOutput) {
            return std::unexpected(fmt::format("{} {} {} printed more than {} MiB", source.program, source.arguments[0],
                                               source.arguments[1], process::kOutputLimit >> 20));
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

struct FetchedToken {
    std::size_t source = 0;
    AccessToken token{};
};

// az first, then azd; the error names each tool's failure.
std::expected<FetchedToken, std::string> fetch_token(const std::string& scope) {
    std::string failures;
    auto sources = token_sources(scope);
    for (std::size_t index = 0; index < sources.size(); ++index) {
        auto token = token_from(sources[index]);
        if (token) {
            return FetchedToken{.source = index, .token = std::move(*token)};
        }
        failures += (failures.empty() ? "" : "; ") + sources[index].program + ": " + token.error();
    }
    return std::unexpected("no developer tool gave a token (" + failures + ")");
}

struct CachedToken {
    std::string secret;
    Clock::time_point refresh_at;
};

// One run of the tools for a scope, shared by every caller that asks while it runs.
struct Fetch {
    std::shared_future<TokenResult> result;
    std::uint64_t generation = 0;
};

class TokenCache {
 public:
    TokenResult get(const std::string& scope) {
        std::unique_lock lock(m_mutex);
        if (auto cached = fresh(scope)) {
            return *cached;
        }
        if (auto running = m_fetches.find(scope); running != m_fetches.end()) {
            auto result = running->second.result;
            lock.unlock();
            return result.get();
        }
        std::promise<TokenResult> promise;
        const std::uint64_t generation = m_generation;
        m_fetches[scope] = {.result = promise.get_future().share(), .generation = generation};
        lock.unlock();

        std::expected<FetchedToken, std::string> fetched;
        try {
            fetched = fetch_token(scope);
        } catch (const std::exception& failure) {
            // Whoever waits for this run must get an answer, and the next caller a new run.
            fetched = std::unexpected(std::string("running the developer tools failed: ") + failure.what());
        }
        const auto fetched_at = Clock::now();
        TokenResult result = fetched ? TokenResult(fetched->token.secret) : std::unexpected(fetched.error());

        lock.lock();
        // A token fetched before the cache was dropped may belong to the identity signed in
        // before: it serves the callers that waited for it, and is not kept.
        if (generation == m_generation) {
            if (fetched) {
                m_tokens[{scope, fetched->source}] = {.secret = fetched->token.secret,
                                                      .refresh_at = refresh_time(fetched->token, fetched_at)};
            }
            m_fetches.erase(scope);
        }
        lock.unlock();
        promise.set_value(result);
        return result;
    }

    void forget(const std::string& scope, std::string_view secret) {
        std::lock_guard lock(m_mutex);
        for (std::size_t source = 0; source < kSourceCount; ++source) {
            auto found = m_tokens.find({scope, source});
            if (found != m_tokens.end() && found->second.secret == secret) {
                m_tokens.erase(found);
            }
        }
    }

    void forget_all() {
        std::lock_guard lock(m_mutex);
        m_tokens.clear();
        m_fetches.clear();
        ++m_generation;
    }

 private:
    // Called with the mutex held.
    std::optional<std::string> fresh(const std::string& scope) const {
        const auto now = Clock::now();
        for (std::size_t source = 0; source < kSourceCount; ++source) {
            auto found = m_tokens.find({scope, source});
            if (found != m_tokens.end() && now < found->second.refresh_at) {
                return found->second.secret;
            }
        }
        return std::nullopt;
    }

    std::mutex m_mutex;
    std::map<std::pair<std::string, std::size_t>, CachedToken> m_tokens;
    std::map<std::string, Fetch> m_fetches;
    std::uint64_t m_generation = 0;
};

TokenCache& program_cache() {
    static TokenCache cache;
    return cache;
}

}  // namespace

std::chrono::milliseconds tool_time_limit() { return std::chrono::milliseconds(g_tool_time_limit_ms.load()); }

void set_tool_time_limit(std::chrono::milliseconds limit) { g_tool_time_limit_ms.store(limit.count()); }

std::expected<std::string, std::string> get_token(const DeveloperToolsCredential& credential) {
    return program_cache().get(credential.scope);
}

void forget_token(const DeveloperToolsCredential& credential, std::string_view token) {
    program_cache().forget(credential.scope, token);
}

void forget_tokens() { program_cache().forget_all(); }

Clock::time_point refresh_time(const AccessToken& token, Clock::time_point fetched_at) {
    if (!token.expires_on) {
        return fetched_at + kUnknownExpiryLifetime;
    }
    return *token.expires_on - kTokenRefreshMargin;
}

}  // namespace larkspur::platform::cosmos_client

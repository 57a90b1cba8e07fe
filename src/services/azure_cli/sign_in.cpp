// az_login and az_status: starting the interactive sign-in and the two-step sign-in check.
#include "services/azure_cli/sign_in.hpp"

#include "services/azure_cli/classify.hpp"
#include "services/azure_cli/commands.hpp"
#include "services/azure_cli/reading.hpp"
#include "services/azure_cli/runner.hpp"

#include <fmt/format.h>

namespace larkspur::services::azure_cli {

// Success means only that az started; NotFound gets a fixed text that names the missing CLI, and
// any other start failure carries its own message.
std::expected<void, std::string> az_login() {
    auto started = start_az(commands::login());
    if (started) return {};
    if (started.error().kind == StartFailureKind::NotFound) {
        return std::unexpected(std::string("Azure CLI ('az') not found on PATH."));
    }
    return std::unexpected(fmt::format("Failed to start 'az login': {}", started.error().message));
}

// Order matters: the token is asked for only once an account has been read, so TokenFailed can
// name it. Any start failure but NotFound, a non-zero exit or an unreadable account reads as
// NotSignedIn.
AzStatus az_status() {
    const auto shown = run_az(commands::account_show());
    if (!shown) {
        if (shown.error().kind == StartFailureKind::NotFound) return {AzStatus::CliMissing{}};
        return {AzStatus::NotSignedIn{}};
    }
    if (shown->exit_code != 0) return {AzStatus::NotSignedIn{}};
    auto account = read_az_account(shown->standard_output);
    if (!account) return {AzStatus::NotSignedIn{}};

    const auto token = run_az(commands::get_access_token());
    if (!token) {
        return {AzStatus::TokenFailed{.account = account->name,
                                      .message = fmt::format("could not acquire a token: {}", token.error().message)}};
    }
    if (token->exit_code != 0) {
        // On a non-zero exit only the classified standard error is kept; its standard output is
        // never read.
        return {AzStatus::TokenFailed{.account = account->name,
                                      .message = classify_az_error(token->standard_error).message}};
    }
    return {AzStatus::SignedIn{.account = std::move(*account)}};
}

}  // namespace larkspur::services::azure_cli

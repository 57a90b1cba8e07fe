// grant_data_reader: the signed-in user's principal id, then its Data Reader role assignment.
#include "services/azure_cli/grant.hpp"

#include "platform/text/text.hpp"
#include "services/azure_cli/commands.hpp"
#include "services/azure_cli/runner.hpp"

#include <fmt/format.h>

namespace larkspur::services::azure_cli {

using platform::text::trim;

std::expected<void, std::string> grant_data_reader(const CosmosAccount& account) {
    const auto user = run_az(commands::signed_in_user_show());
    if (!user) {
        return std::unexpected(fmt::format("az ad signed-in-user show failed: {}", user.error().message));
    }
    // A failed lookup returns its trimmed standard error, and the assignment is never attempted.
    if (user->exit_code != 0) return std::unexpected(trim(user->standard_error));
    // Trimming removes the newline that tab-separated output ends with. A blank output becomes an
    // empty principal id, which is still passed on as an empty argument.
    const std::string principal_id = trim(user->standard_output);

    const auto assigned = run_az(commands::data_reader_assignment(account, principal_id));
    if (!assigned) {
        return std::unexpected(
            fmt::format("az cosmosdb sql role assignment create failed: {}", assigned.error().message));
    }
    // On a zero exit code the assignment's output is ignored, and success carries no value.
    if (assigned->exit_code != 0) return std::unexpected(trim(assigned->standard_error));
    return {};
}

}  // namespace larkspur::services::azure_cli

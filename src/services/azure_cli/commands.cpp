// Azure CLI argument lists; every value is one argument of its own, never spliced into another.
#include "services/azure_cli/commands.hpp"

#include <fmt/format.h>

namespace larkspur::services::azure_cli::commands {

std::vector<std::string> login() { return {"login"}; }

std::vector<std::string> account_show() { return {"account", "show", "--output", "json"}; }

// With --output none the token is not printed, so only the exit code and standard error can tell
// whether a token could be issued.
std::vector<std::string> get_access_token() { return {"account", "get-access-token", "--output", "none"}; }

std::vector<std::string> account_list() {
    // The JMESPath query keeps only each subscription's id and name, the two fields a Subscription
    // record reads.
    return {"account", "list", "--query", "[].{id:id,name:name}", "--output", "json"};
}

std::vector<std::string> cosmosdb_list(const std::string& subscription_id) {
    // The subscription id follows --subscription as an element of its own. The query projects
    // name, resourceGroup and documentEndpoint only; discover_accounts fills in each account's
    // subscription_id afterwards.
    return {"cosmosdb",      "list",    "--subscription",
            subscription_id, "--query", "[].{name:name,resourceGroup:resourceGroup,documentEndpoint:documentEndpoint}",
            "--output",      "json"};
}

std::vector<std::string> signed_in_user_show() {
    // Tab-separated output of the id query prints the bare id and a newline, which
    // grant_data_reader trims off.
    return {"ad", "signed-in-user", "show", "--query", "id", "--output", "tsv"};
}

std::string account_scope(const CosmosAccount& account) {
    // Values are placed as they are, unescaped. For example, subscription "1111-2222", group
    // "rg-orders" and name "orders-db" give
    // "/subscriptions/1111-2222/resourceGroups/rg-orders/providers/Microsoft.DocumentDB/databaseAccounts/orders-db",
    // and an empty subscription id gives "/subscriptions//resourceGroups/…".
    return fmt::format("/subscriptions/{}/resourceGroups/{}/providers/Microsoft.DocumentDB/databaseAccounts/{}",
                       account.subscription_id, account.resourceGroup, account.name);
}

std::vector<std::string> data_reader_assignment(const CosmosAccount& account, const std::string& principal_id) {
    // Every value follows its option as a separate element, so a name with spaces or a group such
    // as "--help" stays one argument.
    return {"cosmosdb",
            "sql",
            "role",
            "assignment",
            "create",
            "--subscription",
            account.subscription_id,
            "--resource-group",
            account.resourceGroup,
            "--account-name",
            account.name,
            "--role-definition-id",
            kDataReaderRoleId,
            "--principal-id",
            principal_id,
            "--scope",
            account_scope(account)};
}

}  // namespace larkspur::services::azure_cli::commands

// The state values of one mounted Welcome screen, handed as one record to its tasks and
// handlers (each member is a shared handle, cheap to copy).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ui.hpp"
#include "services/azure_cli/records.hpp"
#include "services/local_store/records.hpp"

namespace larkspur::screens::welcome {

namespace ui = larkspur::platform::ui;
using services::azure_cli::AzStatus;
using services::azure_cli::SkippedSubscription;
using services::local_store::CosmosAccount;

struct WelcomeState {
    ui::Signal<AzStatus> login_status;  // the last sign-in check
    ui::Signal<bool> checking;          // a sign-in check is awaited
    ui::Signal<std::vector<CosmosAccount>> found_accounts;
    ui::Signal<std::optional<std::string>> discovery_error;
    ui::Signal<std::vector<SkippedSubscription>> skipped;
    ui::Signal<bool> discovering;
    ui::Signal<std::string> chosen_account;              // the name picked in the account chooser
    ui::Signal<std::optional<std::string>> login_error;  // why `az login` did not start
    ui::Signal<std::vector<CosmosAccount>> recents;      // newest first, as the store answered
    ui::Signal<std::size_t> subscription_count;          // subscriptions the last discovery listed
};

// Creates the state values in their fixed hook order; call once at the top of every render.
[[nodiscard]] WelcomeState use_welcome_state(ui::Scope& cx);

[[nodiscard]] bool is_signed_in(const AzStatus& status);

// The subscriptions the last discovery saw: distinct subscription ids among the found
// accounts plus the skipped subscriptions.
[[nodiscard]] std::size_t subscription_total(const std::vector<CosmosAccount>& accounts,
                                             const std::vector<SkippedSubscription>& skipped);

}  // namespace larkspur::screens::welcome

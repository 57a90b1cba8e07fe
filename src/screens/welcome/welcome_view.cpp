// The Welcome screen's markup. Optional parts are placeholders when absent, so the parts
// after them keep their places in the page.
#include "screens/welcome/welcome_view.hpp"

#include <algorithm>
#include <variant>

#include "screens/welcome/welcome_actions.hpp"

namespace larkspur::screens::welcome {
namespace {

// Style of the line that explains why `az login` could not be started.
constexpr const char* kLoginErrorStyle = "margin-top:8px; font-size:12px; color:var(--red);";
// The test compares the heading's style attribute whole, so any change here must also be made
// there.
constexpr const char* kFormHeadingStyle =
    "font-size:11px; color:var(--text2); text-transform:uppercase; letter-spacing:0.06em; text-align:left;";

// The class is "dot " plus the state; this screen uses "ok", "error" and "pulse".
ui::Node dot(const char* state) { return ui::span().cls(std::string("dot ") + state); }

// Why a "Sign in again" or "Connect to Azure" could not start `az login`, when it could not.
ui::Node login_error_line(const WelcomeState& state) {
    const std::optional<std::string>& error = state.login_error.read();
    // Without an error the line is an empty placeholder, so the parts after it keep their places.
    if (!error) return ui::nothing();
    return ui::p().style(kLoginErrorStyle)(*error);
}

ui::Node sign_in_again_button(const WelcomeState& state) {
    // The state is captured by value, so the handler keeps its own copy of the handle, not a
    // reference into this render.
    return ui::button().cls("btn-primary").on_click([state] { sign_in_again_clicked(state); })("Sign in again");
}

ui::Node status_of(ui::Scope& cx, const WelcomeState& state, const AzStatus& status) {
    // Outcomes are tested in turn; whatever alternative matches none of the three branches reaches
    // the last line, which reports the CLI as missing.
    if (const auto* signed_in = std::get_if<AzStatus::SignedIn>(&status.outcome)) {
        return ui::div().cls("az-status")(dot("ok"), ui::span()("Connected: " + signed_in->account.name));
    }
    if (const auto* failed = std::get_if<AzStatus::TokenFailed>(&status.outcome)) {
        // The classified message is shown under the status row; with the error "WARNING: x\nERROR:
        // AADSTS50076: MFA needed", the first non-blank line wins, so "WARNING: x" is shown.
        return ui::fragment({
            ui::div().cls("az-status")(dot("error"), ui::span()("Session expired: " + failed->account),
                                       sign_in_again_button(state)),
            ui::p().cls("az-error").style("margin-top:8px;")(failed->message),
            login_error_line(state),
        });
    }
    if (std::holds_alternative<AzStatus::NotSignedIn>(status.outcome)) {
        return ui::fragment({
            ui::div().cls("az-status")(dot("error"), ui::span()("Not signed in"),
                                       ui::button().cls("btn-primary").on_click([&cx, state] {
                                           connect_to_azure_clicked(cx, state);
                                       })("Connect to Azure")),
            login_error_line(state),
        });
    }
    return ui::div().cls("az-status")(dot("error"), ui::span()("Azure CLI ('az') not found on PATH."));
}

// The placeholder option has value "" and is selected while chosen_account is empty; each account
// option's value is its name and its label is the name, two spaces, then the resource group in
// parentheses.
ui::Node account_select(const WelcomeState& state, const std::vector<CosmosAccount>& accounts) {
    std::vector<ui::Node> options;
    options.push_back(ui::option().value("").selected(state.chosen_account.read().empty())("-- choose an account --"));
    for (const CosmosAccount& account : accounts) {
        options.push_back(ui::option().value(account.name)(account.name + "  (" + account.resourceGroup + ")"));
    }
    // Every change of the select is passed to account_select_changed along with its event.
    return ui::div().cls("az-field")(ui::select().on_change(
        [state](const ui::Event& event) { account_select_changed(state, event); })(std::move(options)));
}

// The first that applies: discovering, the discovery's error, the accounts, the skipped
// subscriptions' summary, the hint that there is nothing.
ui::Node chooser(const WelcomeState& state) {
    const std::vector<CosmosAccount>& accounts = state.found_accounts.read();
    const std::vector<SkippedSubscription>& skipped = state.skipped.read();
    // Discovering is checked first, so stale accounts or errors stay hidden while a new scan runs.
    if (state.discovering.read()) {
        return ui::div().cls("az-loading")("Discovering Cosmos DB accounts across your subscriptions...");
    }
    if (const std::optional<std::string>& error = state.discovery_error.read()) {
        return ui::div().cls("az-error")(*error);
    }
    // Any found account shows the select, even when some subscriptions were skipped.
    if (!accounts.empty()) return account_select(state, accounts);
    // The total comes from the accounts and the skipped subscriptions; in the test where 3 of 3
    // listings fail, it is 3.
    const std::string total = std::to_string(subscription_total(accounts, skipped));
    // Reached only with no accounts: a skipped subscription might hold some, so "none" would not
    // be a true answer.
    if (!skipped.empty()) {
        return ui::div().cls("az-error")("Could not read " + std::to_string(skipped.size()) + " of " + total +
                                         " subscriptions, so this is not an answer about whether you have "
                                         "Cosmos DB accounts.");
    }
    // The hint speaks of every subscription the user can see, including those without accounts.
    const std::string listed = std::to_string(state.subscription_count.read());
    // The count includes subscriptions without accounts: two empty subscriptions give "any of your
    // 2 subscriptions", and none at all gives 0.
    return ui::div().cls("az-hint")("No Cosmos DB accounts in any of your " + listed + " subscriptions.");
}

ui::Node expired_notice(const WelcomeState& state) {
    // The login error line follows the notice, so a failed attempt to restart `az login` is shown
    // right beside the button.
    return ui::fragment({
        ui::div().cls("az-error")(
            "Your Azure session has expired. Sign in again and rescan — until then these subscriptions "
            "cannot be read at all.",
            ui::button().cls("btn-primary").style("margin-left:10px;").on_click([state] {
                sign_in_again_clicked(state);
            })("Sign in again")),
        login_error_line(state),
    });
}

ui::Node skipped_list(const WelcomeState& state) {
    const std::vector<SkippedSubscription>& skipped = state.skipped.read();
    // With no skipped subscription there is no list at all; the discovery test then expects the
    // empty string for it.
    if (skipped.empty()) return ui::nothing();
    // The projection reads each entry's expired flag; one expired entry is enough to show the
    // notice.
    const bool any_expired = std::ranges::any_of(skipped, &SkippedSubscription::expired);
    std::vector<ui::Node> rows;
    for (const SkippedSubscription& subscription : skipped) {
        rows.push_back(ui::div().cls("skipped-row")(dot("error"), ui::span().cls("skipped-name")(subscription.name),
                                                    ui::span().cls("skipped-why")(subscription.reason)));
    }
    // The notice appears once, before every row; with two expired subscriptions out of three,
    // there is still one notice followed by three rows.
    return ui::div().cls("skipped-list")(any_expired ? expired_notice(state) : ui::nothing(), std::move(rows));
}

ui::Node recent_item(ui::Scope& cx, const WelcomeState& state, const CosmosAccount& account, bool signed_in) {
    // Open is disabled, with the title "Sign in first", until signed_in is true; Forget works
    // either way and captures only the endpoint.
    return ui::div().cls("profile-item")(
        ui::div().cls("profile-main")(ui::div().cls("profile-label")(account.name),
                                      ui::div().cls("profile-sub")(account.resourceGroup)),
        ui::div().cls("profile-actions")(
            ui::button()
                .cls("btn btn-open btn-small")
                .title(signed_in ? "Open this account" : "Sign in first")
                .disabled(!signed_in)
                .on_click([&cx, state, account] { open_recent_clicked(cx, state, account); })("Open →"),
            ui::button()
                .cls("btn btn-small")
                .title("Forget this account")
                .on_click([state, endpoint = account.documentEndpoint] { forget_recent_clicked(state, endpoint); })(
                    "✕")));
}

}  // namespace

ui::Node status_block(ui::Scope& cx, const WelcomeState& state) {
    // Checking takes precedence over login_status, so the status read before the check ends is not
    // shown.
    if (state.checking.read()) {
        return ui::div().cls("az-status")(dot("pulse"), ui::span()("Checking Azure login..."));
    }
    return status_of(cx, state, state.login_status.read());
}

ui::Node account_form(ui::Scope& cx, const WelcomeState& state) {
    // Connect needs a chosen account; the select's placeholder has value "", which leaves it
    // disabled.
    const bool can_connect = !state.chosen_account.read().empty();
    return ui::div().cls("az-form")(
        ui::h3().style(kFormHeadingStyle)("Cosmos DB account"), chooser(state), skipped_list(state),
        ui::div().cls("az-form-actions")(ui::button()
                                             .cls("btn-primary")
                                             .disabled(!can_connect)
                                             .on_click([&cx, state, shown = state.found_accounts.read()] {
                                                 // The init-capture copies the found accounts at
                                                 // render time, so the handler gets the list the user
                                                 // saw when the page was drawn.
                                                 connect_clicked(cx, state, shown);
                                             })("Connect →")));
}

ui::Node recent_accounts(ui::Scope& cx, const WelcomeState& state, bool signed_in) {
    std::vector<ui::Node> items;
    // Recents are drawn in stored order, one item each; signed_in decides for every item whether
    // its Open button is enabled.
    for (const CosmosAccount& account : state.recents.read())
        items.push_back(recent_item(cx, state, account, signed_in));
    return ui::div().cls("profile-section")(ui::h3()("Recent"), std::move(items));
}

}  // namespace larkspur::screens::welcome

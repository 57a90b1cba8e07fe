// The Welcome screen's render: its state, the one-time sign-in check and the card.
#include "screens/welcome/welcome.hpp"

#include "screens/welcome/welcome_actions.hpp"
#include "screens/welcome/welcome_view.hpp"

namespace larkspur::screens::welcome {

// State values are made before anything else on every render, so their hook order stays fixed. The
// hook below runs its closure once per mount, so each mount spawns exactly one sign-in check,
// which takes the state by copy because every member is a shared handle.
ui::Node render_welcome(ui::Scope& cx, const ui::NoProps&) {
    const WelcomeState state = use_welcome_state(cx);
    cx.use_hook([&cx, state] { cx.spawn(check_sign_in_task(cx, state)); });

    // The account form shows only when signed in. The recent list shows whenever the store held
    // accounts, and it is handed `signed_in` so it can render its "Open →" buttons disabled.
    const bool signed_in = is_signed_in(state.login_status.read());
    const bool has_recents = !state.recents.read().empty();
    return ui::div().cls("welcome")(ui::div().cls("welcome-card")(
        ui::h1()("larkspur"), ui::p().cls("subtitle")("Azure Cosmos DB — correlation-key flow explorer"),
        ui::div().cls("welcome-box")(ui::div().cls("welcome-pick")(status_block(cx, state)),
                                     signed_in ? account_form(cx, state) : ui::nothing(),
                                     has_recents ? recent_accounts(cx, state, signed_in) : ui::nothing())));
}

}  // namespace larkspur::screens::welcome

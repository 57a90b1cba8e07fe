// The Welcome screen's status block and account chooser in every state the sign-in check and
// the discovery can leave them, with the real stub az.
#include <gtest/gtest.h>

#include <functional>

#include "screens/welcome/welcome_test_support.hpp"
#include "services/azure_cli/classify.hpp"
#include "services/local_store/store.hpp"

namespace larkspur::screens::welcome::testing {
namespace {

constexpr const char* kChecking = "Checking Azure login...";
constexpr const char* kDiscovering = "Discovering Cosmos DB accounts across your subscriptions...";

// Before run_until_idle no background job has finished, so this first frame shows the state while
// the check is still running: a pulsing dot, no form, and a recent account that cannot be opened
// yet.
TEST_F(WelcomeTest, FirstRenderChecksAndShowsNoFormUntilTheCheckEnds) {
    signed_in_as("Contoso Dev");
    subscriptions({});
    // A remembered account gives the page a recent row, so the "Open →" button exists and its
    // title and disabled flag can be read before and after the check.
    services::local_store::remember_account(account("orders", "rg", "https://orders/"));

    // Opening renders the first frame only; the sign-in check runs later, when the host is driven.
    auto& window = open_welcome();
    const auto* status = window.by_class("az-status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->to_markup(), R"(<div class="az-status"><span class="dot pulse"></span><span>)" +
                                       std::string(kChecking) + "</span></div>");
    // The account form is left out while checking, so no discovery choice can be made before the
    // sign-in is known.
    EXPECT_EQ(window.by_class("az-form"), nullptr);
    EXPECT_TRUE(window.by_text("Open →")->disabled());
    EXPECT_EQ(window.by_text("Open →")->attribute("title"), "Sign in first");

    // Draining the host lets the stubbed `az account show` and token call finish, so the status is
    // rendered again with their result.
    host.run_until_idle();
    EXPECT_EQ(window.by_class("az-status")->text_content(), "Connected: Contoso Dev");
    EXPECT_FALSE(window.by_text("Open →")->disabled());
    EXPECT_EQ(window.by_text("Open →")->attribute("title"), "Open this account");
    // The page renders at least twice, yet `az account show` is logged exactly once, so
    // re-rendering does not start the check again.
    EXPECT_EQ(logged({"account", "show"}), 1u);
}

// One row of the status table: arrange sets the stub's answers before the window opens, markup is
// the whole expected `welcome-pick` div, and form_shown says whether `az-form` should exist.
struct StatusCase {
    std::string name{};
    std::function<void(WelcomeTest&)> arrange{};
    std::string markup{};  // of div `welcome-pick`
    bool form_shown = false;
};

// gtest prints a parameter through PrintTo when it reports a failing case; printing the name
// avoids dumping the std::function's bytes.
void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class WelcomeStatusTest : public WelcomeTest, public ::testing::WithParamInterface<StatusCase> {};

// Every case follows the same order: arrange the stub, open the window, then drain the host so the
// check has ended before anything is compared.
TEST_P(WelcomeStatusTest, ShowsTheStatusOfTheCheck) {
    GetParam().arrange(*this);
    auto& window = open_welcome();
    host.run_until_idle();

    EXPECT_EQ(window.by_class("welcome-pick")->to_markup(), GetParam().markup);
    EXPECT_EQ(window.by_class("az-form") != nullptr, GetParam().form_shown);
    // The heading and subtitle are checked in every case, so no status outcome may replace or drop
    // them.
    EXPECT_EQ(window.by_text("larkspur")->tag, "h1");
    EXPECT_EQ(window.by_class("subtitle")->text_content(), "Azure Cosmos DB — correlation-key flow explorer");
}

// Each expected markup starts with this opening tag and closes it with the final "</div>".
const std::string kPick = R"(<div class="welcome-pick">)";
// The classifier's text for an expired sign-in; the TokenExpired status and the expired skipped
// rows expect exactly this message.
const std::string kExpired(services::azure_cli::kExpiredSignInMessage);

INSTANTIATE_TEST_SUITE_P(
    EveryStatus, WelcomeStatusTest,
    ::testing::Values(
        StatusCase{.name = "SignedIn",
                   .arrange =
                       [](WelcomeTest& t) {
                           // Signed in with no subscriptions still counts as signed in, so this
                           // case expects the form to be shown.
                           t.signed_in_as("Contoso Dev");
                           // An empty subscription list lets discovery end at once, so the drained
                           // page holds no loading text.
                           t.subscriptions({});
                       },
                   .markup = kPick + R"(<div class="az-status"><span class="dot ok"></span>)"
                                     R"(<span>Connected: Contoso Dev</span></div></div>)",
                   .form_shown = true},
        StatusCase{.name = "TokenFailed",
                   .arrange = [](WelcomeTest& t) { t.token_fails("WARNING: x\nERROR: AADSTS50076: MFA needed\n"); },
                   .markup = kPick + R"(<div class="az-status"><span class="dot error"></span>)"
                                     R"(<span>Session expired: Contoso Dev</span>)"
                                     R"(<button class="btn-primary">Sign in again</button></div>)"
                                     R"(<p class="az-error" style="margin-top:8px;">WARNING: x</p></div>)"},
        StatusCase{
            .name = "TokenExpired",
            .arrange = [](WelcomeTest& t) { t.token_fails("ERROR: AADSTS700082: The refresh token has expired\n"); },
            .markup = kPick +
                      R"(<div class="az-status"><span class="dot error"></span>)"
                      R"(<span>Session expired: Contoso Dev</span>)"
                      R"(<button class="btn-primary">Sign in again</button></div>)"
                      R"(<p class="az-error" style="margin-top:8px;">)" +
                      kExpired + "</p></div>"},
        StatusCase{.name = "NotSignedIn",
                   .arrange = [](WelcomeTest& t) { t.not_signed_in(); },
                   .markup = kPick + R"(<div class="az-status"><span class="dot error"></span>)"
                                     R"(<span>Not signed in</span>)"
                                     R"(<button class="btn-primary">Connect to Azure</button></div></div>)"},
        StatusCase{.name = "CliMissing",
                   .arrange = [](WelcomeTest& t) { ::setenv("PATH", t.path_without_az().c_str(), 1); },
                   .markup = kPick + R"(<div class="az-status"><span class="dot error"></span>)"
                                     R"(<span>Azure CLI ('az') not found on PATH.</span></div></div>)"}),
    [](const auto& info) { return info.param.name; });

// One row of the discovery table: chooser_class selects which branch of the chooser must appear
// (`az-field`, `az-hint` or `az-error`), options lists the select's entries in order, and
// skipped_markup is empty when no subscription was skipped.
struct DiscoveryCase {
    std::string name{};
    std::function<void(WelcomeTest&)> arrange{};
    std::string chooser_class{};  // the element after the form's heading
    std::string chooser_text{};
    std::vector<std::string> options{};
    std::string skipped_markup{};  // of div `skipped-list`, empty when there is none
};

// Names the case in gtest's failure output instead of printing the std::function's bytes.
void PrintTo(const DiscoveryCase& c, std::ostream* out) { *out << c.name; }

class WelcomeDiscoveryTest : public WelcomeTest, public ::testing::WithParamInterface<DiscoveryCase> {};

// Every case is signed in first, so the form is present and only the discovery's outcome differs
// between rows.
TEST_P(WelcomeDiscoveryTest, ShowsWhatTheDiscoveryFound) {
    signed_in_as("Contoso Dev");
    GetParam().arrange(*this);
    auto& window = open_welcome();
    host.run_until_idle();

    // By the time the host is idle, discovery has ended and its loading text is gone, so the edit
    // batches are searched for any moment it was shown.
    EXPECT_TRUE(ever_shown(window, kDiscovering));
    const auto* form = window.by_class("az-form");
    ASSERT_NE(form, nullptr);
    // The heading markup is compared whole, inline style included, so any change to
    // kFormHeadingStyle must also change this string.
    EXPECT_EQ(form->by_tag("h3")->to_markup(),
              R"(<h3 style="font-size:11px; color:var(--text2); text-transform:uppercase; )"
              R"(letter-spacing:0.06em; text-align:left;">Cosmos DB account</h3>)");
    // The chooser is looked up by the class of its top element, which tells which branch of the
    // view's chooser was taken.
    const auto* chooser = form->by_class(GetParam().chooser_class);
    // On failure the whole form markup is printed, so a wrong branch can be seen.
    ASSERT_NE(chooser, nullptr) << form->to_markup();
    // text_content joins the option texts with nothing between them, which is why the Accounts
    // case expects "-- choose an account --orders  (rg-shop)billing  (rg-pay)".
    EXPECT_EQ(chooser->text_content(), GetParam().chooser_text);
    // The placeholder option comes first, then the accounts in subscription order; non-select
    // cases expect an empty list.
    EXPECT_EQ(texts_of(form->all_by_tag("option")), GetParam().options);
    const auto* skipped = form->by_class("skipped-list");
    // A missing `skipped-list` is compared as the empty string, which matches the field's default.
    EXPECT_EQ(skipped ? skipped->to_markup() : "", GetParam().skipped_markup);
    // The loading element must be gone once discovery has ended.
    EXPECT_EQ(window.by_class("az-loading"), nullptr);
    // No account has been chosen yet in any case, so Connect stays disabled.
    EXPECT_TRUE(window.by_text("Connect →")->disabled());
}

// The subscription id is empty, as discovery lists accounts before it fills one in.
const CosmosAccount kOrders = account("orders", "rg-shop", "https://orders/");
const CosmosAccount kBilling = account("billing", "rg-pay", "https://billing/");
// The classifier removes a leading "ERROR:" and trims, so a listing that fails with "ERROR: " plus
// this text shows exactly this text in its skipped row.
const std::string kDeniedReason = "(AuthorizationFailed) The client has no authorization";

// Builds one expected skipped row in the same order as the view: an error dot, the subscription
// name, then the reason.
std::string skipped_row(const std::string& name, const std::string& why) {
    return R"(<div class="skipped-row"><span class="dot error"></span><span class="skipped-name">)" + name +
           R"(</span><span class="skipped-why">)" + why + "</span></div>";
}

INSTANTIATE_TEST_SUITE_P(
    EveryOutcome, WelcomeDiscoveryTest,
    ::testing::Values(
        DiscoveryCase{.name = "Accounts",
                      .arrange =
                          [](WelcomeTest& t) {
                              // Two subscriptions, each with one account, give two options after
                              // the placeholder.
                              t.subscriptions({{"s1", "Shop"}, {"s2", "Pay"}});
                              t.accounts_in("s1", {kOrders});
                              t.accounts_in("s2", {kBilling});
                          },
                      .chooser_class = "az-field",
                      .chooser_text = "-- choose an account --orders  (rg-shop)billing  (rg-pay)",
                      .options = {"-- choose an account --", "orders  (rg-shop)", "billing  (rg-pay)"}},
        DiscoveryCase{.name = "NoSubscriptions",
                      .arrange = [](WelcomeTest& t) { t.subscriptions({}); },
                      .chooser_class = "az-hint",
                      .chooser_text = "No Cosmos DB accounts in any of your 0 subscriptions."},
        DiscoveryCase{.name = "SubscriptionsWithoutAccounts",
                      .arrange =
                          [](WelcomeTest& t) {
                              // The subscriptions exist but hold no accounts, so the hint counts 2
                              // subscriptions, not 0.
                              t.subscriptions({{"s1", "Shop"}, {"s2", "Pay"}});
                              t.accounts_in("s1", {});
                              t.accounts_in("s2", {});
                          },
                      .chooser_class = "az-hint",
                      .chooser_text = "No Cosmos DB accounts in any of your 2 subscriptions."},
        DiscoveryCase{
            .name = "EverySubscriptionSkippedOneExpired",
            .arrange =
                [](WelcomeTest& t) {
                    // All three listings fail, so there are no accounts and the chooser shows
                    // "Could not read 3 of 3 subscriptions".
                    t.subscriptions({{"s1", "Shop"}, {"s2", "Pay"}, {"s3", "Lab"}});
                    // Denied access is not an expired sign-in, so Shop's row keeps the classified
                    // reason.
                    t.answer("cosmosdb-list-s1", "", "ERROR: " + kDeniedReason + "\n", 1);
                    // Both this marker and the next one are expired-sign-in markers, so Pay and
                    // Lab show kExpired; one expired notice then heads the list, no matter how
                    // many rows are expired.
                    t.answer("cosmosdb-list-s2", "", "AADSTS700082: expired\n", 1);
                    t.answer("cosmosdb-list-s3", "", "AADSTS50173: expired\n", 1);
                },
            .chooser_class = "az-error",
            .chooser_text = "Could not read 3 of 3 subscriptions, so this is not an answer about "
                            "whether you have Cosmos DB accounts.",
            .skipped_markup = R"(<div class="skipped-list"><div class="az-error">Your Azure session has expired. )"
                              R"(Sign in again and rescan — until then these subscriptions cannot be read at all.)"
                              R"(<button class="btn-primary" style="margin-left:10px;">Sign in again</button></div>)" +
                              skipped_row("Shop", kDeniedReason) + skipped_row("Pay", kExpired) +
                              skipped_row("Lab", kExpired) + "</div>"},
        DiscoveryCase{.name = "AccountsAndOneSkipped",
                      .arrange =
                          [](WelcomeTest& t) {
                              // Found accounts take precedence over the skipped summary in the
                              // chooser, but the skipped list is still shown below it.
                              t.subscriptions({{"s1", "Shop"}, {"s2", "Pay"}});
                              t.accounts_in("s1", {kOrders});
                              // Only a denied subscription is skipped here, so no expired notice
                              // appears in the list.
                              t.answer("cosmosdb-list-s2", "", "ERROR: " + kDeniedReason + "\n", 1);
                          },
                      .chooser_class = "az-field",
                      .chooser_text = "-- choose an account --orders  (rg-shop)",
                      .options = {"-- choose an account --", "orders  (rg-shop)"},
                      .skipped_markup = R"(<div class="skipped-list">)" + skipped_row("Pay", kDeniedReason) + "</div>"},
        DiscoveryCase{.name = "DiscoveryFails",
                      .arrange = [](WelcomeTest& t) { t.answer("account-list", "", "  ERROR: no subscriptions\n", 1); },
                      .chooser_class = "az-error",
                      .chooser_text = "ERROR: no subscriptions"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace larkspur::screens::welcome::testing

// The token runs of a working session: scans, follows and suggestion searches each build a
// client, and all of them share the program's one token, whichever form of expiry az prints.
#include "services/cosmos/scan.hpp"
#include "services/trace/run.hpp"
#include "services/trace/suggest.hpp"

#include "test_support/stub_az.hpp"
#include "test_support/temp_home.hpp"
#include "test_support/test_gateway.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <future>
#include <optional>

namespace larkspur::services::trace {
namespace {

const std::vector<std::string> kContainers = {"shop/orders", "shop/payments", "shop/refunds", "logistics/shipments",
                                              "logistics/returns"};

discover::KeyCandidate correlation_key() {
    discover::KeyCandidate key;
    key.id = kContainers.front() + "\u0001corr";
    key.name = "corr";
    for (const auto& container : kContainers) {
        key.entries.push_back(
            {.container = container, .field = "corr", .seen_in = 2, .sampled_docs = 2, .distinct = 2});
    }
    return key;
}

class Session : public ::testing::Test {
 protected:
    void SetUp() override {
        for (std::size_t i = 0; i < kContainers.size(); ++i) {
            const auto slash = kContainers[i].find('/');
            Json documents = Json::array();
            for (int n = 0; n < 2; ++n) {
                documents.push_back({{"id", "d" + std::to_string(i) + std::to_string(n)},
                                     {"pk", "p"},
                                     {"corr", "flow-" + std::to_string(n)}});
            }
            test_support::write_container(m_dir / "data", kContainers[i].substr(0, slash),
                                          kContainers[i].substr(slash + 1), documents);
        }
        m_gateway = test_support::start_test_gateway(m_dir / "data");
    }
    // The stub az signed in, its token answer `output`, each token run taking `delay` seconds.
    void use_az(const std::string& output, const std::string& delay = "") {
        m_az.emplace(test_support::StubAz::Start::SignedIn);
        m_az->answer("account-get-access-token", output);
        if (!delay.empty()) test_support::write_file(m_az->answers() / "account-get-access-token.delay", delay);
    }
    std::size_t token_runs() const { return test_support::line_count(m_az->log()); }

    void expect_scan() const {
        auto schemas = cosmos::scan_account(m_gateway->endpoint());
        ASSERT_TRUE(schemas.has_value()) << schemas.error();
        EXPECT_EQ(schemas->size(), kContainers.size());
    }
    void expect_suggestions() const {
        EXPECT_EQ(suggest_values(m_gateway->endpoint(), kContainers, correlation_key(), "flow-"),
                  (std::vector<std::string>{"flow-0", "flow-1"}));
    }

    test_support::TempFolder m_dir{"session"};
    test_support::TempHome m_home{"session-home"};
    std::optional<test_support::StubAz> m_az;
    std::unique_ptr<test_support::gateway::Gateway> m_gateway;
};

TEST_F(Session, TheFirstScanRunsAzOnceAndNothingAfterItDoes) {
    const std::string token = test_support::kTestToken;
    const struct {
        const char* name;
        std::string output;
    } forms[] = {
        {"expires_on", R"({"accessToken":")" + token + R"(","expiresOn":")" +
                           test_support::cli_local_time(std::chrono::hours(1)) + R"(","expires_on":)" +
                           std::to_string(std::time(nullptr) + 3600) + "}"},
        {"expiresOn only", R"({"accessToken":")" + token + R"(","expiresOn":")" +
                               test_support::cli_local_time(std::chrono::hours(1)) + R"("})"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        use_az(form.output);
        expect_scan();
        EXPECT_EQ(token_runs(), 1u);

        expect_scan();
        const TraceResult followed =
            follow_value(m_gateway->endpoint(), kContainers,
                         {.key = correlation_key(), .value = "flow-1", .order_by = "", .label = "id", .facts = {}});
        EXPECT_EQ(followed.total, kContainers.size());
        expect_suggestions();
        EXPECT_EQ(token_runs(), 1u);
    }
}

// A scan and a suggestion search that start together, while az takes as long as the real one.
TEST_F(Session, TasksThatNeedATokenAtOnceWaitForOneAzRun) {
    use_az(R"({"accessToken":")" + std::string(test_support::kTestToken) + R"(","expires_on":4070908800})", "1.5");
    auto scan = std::async(std::launch::async, [this] { expect_scan(); });
    auto suggestions = std::async(std::launch::async, [this] { expect_suggestions(); });
    scan.get();
    suggestions.get();
    EXPECT_EQ(token_runs(), 1u);
}

}  // namespace
}  // namespace larkspur::services::trace

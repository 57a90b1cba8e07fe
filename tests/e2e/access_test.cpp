// Access refused and granted in the real program: the gateway answers 403 to a principal
// without a data role, and "Grant myself Data Reader" assigns it through the stand-in az,
// after which the scan runs again and succeeds.
#include <gmock/gmock.h>

#include "tests/e2e/demo_values.hpp"
#include "tests/e2e/e2e_fixture.hpp"

namespace larkspur::tests::e2e {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

class WithoutReaderRole : public EndToEndTest {
 protected:
    HarnessOptions options() const override { return {.role = ReaderRole::Missing}; }
};

TEST_F(WithoutReaderRole, GrantMyselfDataReaderLetsTheScanThrough) {
    ASSERT_NO_FATAL_FAILURE(open_demo_account());
    const auto refused = page().wait_for(".main-screen .panel .az-error", "Scan failed: ");
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_THAT(or_error(page().text(".main-screen .panel .az-error")), HasSubstr("403"));
    EXPECT_TRUE(page().shows(".main-screen .panel p",
                             "Cosmos data-plane access is governed by a separate SQL role assignment from ARM "
                             "RBAC. Grant yourself Built-in Data Reader on this account and retry.",
                             Match::Exact));
    EXPECT_EQ(harness().role_table(), "");

    ASSERT_TRUE(page().click(".main-screen .panel button.btn", "Grant myself Data Reader", Match::Exact));
    ASSERT_TRUE(page().shows(".follow-panel label", "Follow one value of correlationId"));
    EXPECT_TRUE(page().shows(".topbar .scan-state", "sampled"));
    EXPECT_FALSE(page().has(".main-screen .az-error"));
    EXPECT_EQ(harness().role_table(), kPrincipal + "\n");
    EXPECT_THAT(harness().az_calls(), Contains(HasSubstr("cosmosdb\tsql\trole\tassignment\tcreate")));
    EXPECT_THAT(harness().az_calls(), Contains(HasSubstr("--account-name\t" + kAccountName + "\t")));
    EXPECT_THAT(harness().az_calls(), Contains(HasSubstr("--principal-id\t" + kPrincipal + "\t")));

    // The account reads now: a value is followed to its lanes.
    ASSERT_TRUE(page().type(".follow-panel input[type='text']", kDeclinedOrder + kEnterKey));
    EXPECT_TRUE(page().shows(".trace-panel .panel-head .chip", "6 reached", Match::Exact));
}

}  // namespace
}  // namespace larkspur::tests::e2e

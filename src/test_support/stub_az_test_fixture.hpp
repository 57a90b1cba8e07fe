// A test with a temporary home and the stub az as the only az on PATH.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/stub_az.hpp"
#include "test_support/temp_home.hpp"

namespace larkspur::test_support {

class StubAzTest : public ::testing::Test {
 protected:
    void answer(const std::string& command, const std::string& standard_output, const std::string& standard_error = "",
                int exit_code = 0) const {
        m_az.answer(command, standard_output, standard_error, exit_code);
    }
    // Answers for every command an operation runs, as a signed-in user with one subscription,
    // no accounts and no token, whom a grant succeeds for.
    void answer_every_operation() const {
        answer("account-list", R"([{"id": "s1", "name": "One"}])");
        answer("cosmosdb-list", "[]");
        answer("account-show", R"({"name": "dev@contoso.com", "id": "s1"})");
        answer("account-get-access-token", "");
        answer("ad-signed-in-user-show", "9f8e-user\n");
        answer("cosmosdb-sql-role-assignment-create", "{}");
    }
    [[nodiscard]] std::vector<std::vector<std::string>> invocations() const { return m_az.invocations(); }
    [[nodiscard]] std::string path_without_az() const { return m_az.path_without_az(); }
    [[nodiscard]] std::string path_with_az_vanishing_after(const std::string& command) const {
        return m_az.path_with_az_vanishing_after(command);
    }

    TempHome m_home{"az-home"};
    StubAz m_az;
};

}  // namespace larkspur::test_support

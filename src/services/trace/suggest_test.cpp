// Value suggestions against our gateway over real HTTPS.
#include "services/trace/suggest.hpp"

#include "services/trace/gateway_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace larkspur::services::trace {
namespace {

class Suggest : public testing::ShopAccount {
 protected:
    std::vector<std::string> suggest(const std::string& text) {
        m_gateway->reset_counters();
        return suggest_values(m_gateway->endpoint(), m_containers, key(), text);
    }
};

TEST_F(Suggest, GivesStringValuesContainingTheTrimmedText) {
    // orders and payments hold them; the failing container is left out without an error.
    EXPECT_EQ(suggest("  abc-1 "), (std::vector<std::string>{"ABC-123-x", "abc-123"}));
    EXPECT_EQ(suggest("4242"), (std::vector<std::string>{"4242"}));  // never the number 4242
}

TEST_F(Suggest, ShortTextsSendNoQuery) {
    EXPECT_TRUE(suggest("abc").empty());
    EXPECT_TRUE(suggest(" ab ").empty());
    EXPECT_EQ(m_gateway->counters().requests, 0u);
    EXPECT_EQ(suggest("\u00e9\u00e9"), (std::vector<std::string>{"x\u00e9\u00e9v"}));  // two characters, 4 bytes
}

TEST_F(Suggest, GivesAtMost25InByteOrder) {
    const std::vector<std::string> values = suggest("BULK");
    EXPECT_EQ(values.size(), 25u);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    for (const std::string& value : values) EXPECT_EQ(value.rfind("bulk-", 0), 0u) << value;
}

TEST_F(Suggest, StopsAfterMoreThan24Values) {
    // payments comes first here and yields 25 values, so orders is never asked.
    m_containers = {"shop/payments", "shop/orders"};
    const std::vector<std::string> values = suggest("bulk");
    const std::uint64_t with_stop = m_gateway->counters().requests;
    EXPECT_EQ(values.size(), 25u);
    m_containers = {"shop/payments"};
    (void)suggest("bulk");
    EXPECT_EQ(with_stop, m_gateway->counters().requests);
}

TEST_F(Suggest, UnusableEndpointGivesNothing) {
    EXPECT_TRUE(suggest_values("", m_containers, key(), "abc-123").empty());
}

}  // namespace
}  // namespace larkspur::services::trace

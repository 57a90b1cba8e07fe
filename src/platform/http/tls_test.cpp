// TLS through the client against the Cosmos gateway: certificates verified against the system
// store or SSL_CERT_FILE, and one connection for all requests of a client.
#include "platform/http/http.hpp"

#include "test_support/temp_folder.hpp"
#include "tools/cosmos_gateway/gateway.hpp"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <unistd.h>

namespace larkspur::platform::http {
namespace {

namespace fs = std::filesystem;
namespace gateway = tools::cosmos_gateway;

class Tls : public ::testing::Test {
 protected:
    void SetUp() override {
        fs::create_directories(m_dir / "data");
        auto certificates = gateway::make_throwaway_certificates(m_dir.path());
        ASSERT_TRUE(certificates.has_value()) << certificates.error();
        m_ca_file = certificates->ca_file;
        auto started = gateway::start_gateway(
            {.data_dir = m_dir / "data", .cert_file = certificates->cert_file, .key_file = certificates->key_file});
        ASSERT_TRUE(started.has_value()) << started.error();
        m_gateway = std::move(*started);
    }
    void TearDown() override { ::unsetenv("SSL_CERT_FILE"); }

    test_support::TempFolder m_dir{"tls"};
    fs::path m_ca_file;
    std::unique_ptr<gateway::Gateway> m_gateway;
};

TEST_F(Tls, TrustsTheCertificateAuthorityNamedBySslCertFile) {
    ::setenv("SSL_CERT_FILE", m_ca_file.c_str(), 1);
    Client client;
    auto response = client.send({.url = m_gateway->endpoint() + "dbs"});
    ASSERT_TRUE(response.has_value()) << response.error();
    // The gateway refuses a request without the service's headers; that it answers at all means
    // the handshake and its checks passed.
    EXPECT_EQ(response->status, 400);
}

TEST_F(Tls, RefusesAServerTheSystemStoreDoesNotTrust) {
    ::unsetenv("SSL_CERT_FILE");
    Client client;
    auto response = client.send({.url = m_gateway->endpoint() + "dbs"});
    ASSERT_FALSE(response.has_value());
    EXPECT_NE(response.error().find("certificate"), std::string::npos) << response.error();
    EXPECT_EQ(m_gateway->counters().requests, 0u);
}

TEST_F(Tls, OneClientMakesOneConnection) {
    ::setenv("SSL_CERT_FILE", m_ca_file.c_str(), 1);
    Client client;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(client.send({.url = m_gateway->endpoint() + "dbs"}).has_value());
    }
    EXPECT_EQ(m_gateway->counters().requests, 5u);
    EXPECT_EQ(m_gateway->counters().connections, 1u);
}

}  // namespace
}  // namespace larkspur::platform::http

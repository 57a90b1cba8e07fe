// Certificates, account folders and the gateway for tests.
#include "test_support/test_gateway.hpp"

#include <cstdlib>
#include <stdexcept>

namespace larkspur::test_support {

const gateway::Certificates& test_certificates() {
    // The folder is a static of its own, so it is removed at exit after every user is done.
    static const TempFolder folder("certificates");
    static const gateway::Certificates certificates = [] {
        auto made = gateway::make_throwaway_certificates(folder.path());
        if (!made) throw std::runtime_error("certificates: " + made.error());
        return *made;
    }();
    return certificates;
}

const gateway::Certificates& trusted_certificates() {
    const auto& certificates = test_certificates();
    ::setenv("SSL_CERT_FILE", certificates.ca_file.c_str(), 1);
    return certificates;
}

void write_container(const fs::path& data_dir, const std::string& database, const std::string& container,
                     const platform::json::Json& documents, int partition_ranges,
                     const std::vector<std::string>& document_texts) {
    const platform::json::Json content = {{"partition_key", "/pk"},
                                          {"partition_ranges", partition_ranges},
                                          {"documents", documents},
                                          {"document_texts", document_texts}};
    write_file(data_dir / database / (container + ".json"), content.dump());
}

platform::json::Json numbered_documents(int count) {
    platform::json::Json documents = platform::json::Json::array();
    for (int i = 0; i < count; ++i) documents.push_back({{"id", "d" + std::to_string(i)}, {"pk", "p"}, {"n", i}});
    return documents;
}

std::unique_ptr<gateway::Gateway> start_test_gateway(const fs::path& data_dir, gateway::Faults faults,
                                                     const fs::path& role_table) {
    const auto& certificates = trusted_certificates();
    auto started = gateway::start_gateway({
        .data_dir = data_dir,
        .cert_file = certificates.cert_file,
        .key_file = certificates.key_file,
        .tokens = {{kTestToken, kReaderPrincipal}},
        .role_table = role_table,
        .faults = faults,
    });
    if (!started) throw std::runtime_error("gateway: " + started.error());
    return std::move(*started);
}

}  // namespace larkspur::test_support

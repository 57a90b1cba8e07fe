// Our Cosmos DB gateway over real HTTPS for tests and benchmarks: the program's throwaway
// certificates (made once, in a temporary folder removed when the program ends), an account
// written into a folder, and a gateway serving it that accepts the stub az's token.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/json/json.hpp"
#include "test_support/temp_folder.hpp"
#include "tools/cosmos_gateway/gateway.hpp"

namespace larkspur::test_support {

namespace gateway = tools::cosmos_gateway;

// The token the signed-in stub az hands out, and the principal the gateway knows it by.
inline constexpr const char* kTestToken = "larkspur-test-token";
inline constexpr const char* kReaderPrincipal = "reader-principal";

// Made on first use, once per program.
[[nodiscard]] const gateway::Certificates& test_certificates();
// The same, with SSL_CERT_FILE naming their CA so that the program's HTTP client trusts them.
const gateway::Certificates& trusted_certificates();

// <data_dir>/<database>/<container>.json as the gateway reads it; `document_texts` are served
// byte for byte after the documents, to unfiltered queries only.
void write_container(const fs::path& data_dir, const std::string& database, const std::string& container,
                     const platform::json::Json& documents, int partition_ranges = 1,
                     const std::vector<std::string>& document_texts = {});
// Documents {"id": "d<i>", "pk": "p", "n": i} for i from 0.
[[nodiscard]] platform::json::Json numbered_documents(int count);

// A gateway for `data_dir` accepting kTestToken as kReaderPrincipal, its CA trusted; with
// `role_table` set, only the principals it lists may read. Throws when it cannot start.
[[nodiscard]] std::unique_ptr<gateway::Gateway> start_test_gateway(const fs::path& data_dir,
                                                                   gateway::Faults faults = {},
                                                                   const fs::path& role_table = {});

}  // namespace larkspur::test_support

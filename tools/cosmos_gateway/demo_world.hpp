// The demo world in one folder, as the demo, the end-to-end tests and the desktop measurements
// use it: throwaway certificates, a token for the demo user and the principals that may read,
// the stand-in az's answers for that user, and an environment file naming it all. Made by
// `cosmos_gateway --demo-world <folder>`, which then serves the demo account.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/cosmos_gateway/gateway.hpp"

namespace larkspur::tools::cosmos_gateway {

// The signed-in demo user's principal, as the answers name it.
inline constexpr std::string_view kDemoPrincipal = "00000000-0000-4000-8000-00000000d3e0";

struct DemoWorld {
    std::filesystem::path folder{};
    std::filesystem::path source{};  // the source tree: the demo account, the stand-in az, its answers
    bool reader_granted = true;      // whether the demo user may read from the start
    std::filesystem::path data{};    // the account served; empty: the demo account
    bool operator==(const DemoWorld&) const = default;
};

// Makes what the folder does not hold yet (certificates, token, role table), so that a gateway
// started again keeps its trust, its token and its grants, and gives the gateway's options.
[[nodiscard]] std::expected<GatewayOptions, std::string> prepare_demo_world(const DemoWorld& world);

// Once the gateway listens at `endpoint`: the signed-in user's az answers in az-signed-in/ and a
// copy the stand-in az answers from in az/ (both the first time only: a test may have changed
// az/ since), and then the environment file, world.env, whose lines are NAME=value:
//   LARKSPUR_DEMO_ENDPOINT  the account's endpoint
//   PATH_PREFIX             the folder of the stand-in az, to put first on PATH
//   AZ_STUB_DIR, AZ_STUB_ROLE_TABLE, SSL_CERT_FILE  for the program and the stand-in az
//   LARKSPUR_SESSION_BUS_CONFIG  the private session bus's configuration
// The file appears whole, last, so a caller that sees it may start the program.
[[nodiscard]] std::expected<void, std::string> finish_demo_world(const DemoWorld& world, const std::string& endpoint);

}  // namespace larkspur::tools::cosmos_gateway

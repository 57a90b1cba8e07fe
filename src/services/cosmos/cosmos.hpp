// The Cosmos DB service: building a client for an account and running one item query over a
// container, each failure as one error text.
#pragma once

#include "platform/cosmos_client/cosmos_client.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace larkspur::services::cosmos {

using Client = platform::cosmos_client::Client;
using Query = platform::cosmos_client::Query;
using QueryParameter = platform::cosmos_client::QueryParameter;
using Json = platform::json::Json;

// How long the requests of a client may take. With these defaults a request to an endpoint that
// stopped answering gives up after 20 s without progress, and any request after 60 s in all.
struct ClientSettings {
    platform::http::ClientOptions http{};
    std::chrono::milliseconds request_timeout{60000};
    bool operator==(const ClientSettings&) const = default;
};

// A client for the account at `endpoint` (its documentEndpoint, taken as it is), signed in
// through the developer tools (az, then azd); every client shares the program's cached token.
[[nodiscard]] std::expected<Client, std::string> make_client(const std::string& endpoint,
                                                             const ClientSettings& settings = {});

// Drops the cached tokens: called when a sign-in starts, so that it never gets an older one.
using platform::cosmos_client::forget_tokens;

// At most `limit` items of `query` over all partitions of the container, in the service's order;
// no page is requested after the one in which the limit was reached.
[[nodiscard]] std::expected<std::vector<Json>, std::string> run_query(Query query, Client& client,
                                                                      const std::string& database,
                                                                      const std::string& container,
                                                                      std::uint64_t limit);

}  // namespace larkspur::services::cosmos

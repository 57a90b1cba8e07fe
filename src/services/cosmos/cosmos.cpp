// make_client and run_query over the platform's Cosmos DB client.
#include "services/cosmos/cosmos.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <limits>

namespace larkspur::services::cosmos {

namespace client_api = platform::cosmos_client;

std::expected<Client, std::string> make_client(const std::string& endpoint, const ClientSettings& settings) {
    client_api::DeveloperToolsCredential credential;
    auto url = platform::http::parse_url(endpoint);
    if (!url) {
        return std::unexpected(fmt::format("invalid Cosmos endpoint {}: {}", endpoint, url.error()));
    }
    auto client = client_api::create_client(*url, std::move(credential));
    if (!client) {
        return std::unexpected(fmt::format("failed to build Cosmos client: {}", client.error()));
    }
    client->http = platform::http::Client(settings.http);
    client->request_timeout = settings.request_timeout;
    // The token is asked for here (the cached one, else from the tools), after the endpoint has
    // been checked, so that a sign-in that gives no token fails the client at once and an
    // unusable endpoint runs no tool.
    if (auto token = client_api::get_token(client->credential); !token) {
        return std::unexpected(fmt::format("failed to build credential: {}", token.error()));
    }
    return client;
}

std::expected<std::vector<Json>, std::string> run_query(Query query, Client& client, const std::string& database,
                                                        const std::string& container, std::uint64_t limit) {
    if (auto reference = client_api::read_container(client, database, container); !reference) {
        return std::unexpected(fmt::format("container_client: {}", reference.error()));
    }
    client_api::QueryOptions options;
    if (limit > 0) {
        options.max_item_count =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(limit, std::numeric_limits<std::uint32_t>::max()));
    }
    auto pager = client_api::query_items(database, container, query, options);
    if (!pager) {
        return std::unexpected(fmt::format("query_items: {}", pager.error()));
    }
    std::vector<Json> items;
    while (items.size() < limit) {
        auto item = client_api::next_item(client, *pager);
        if (!item) {
            return std::unexpected(fmt::format("query_items item: {}", item.error()));
        }
        if (!item->has_value()) {
            break;
        }
        items.push_back(std::move(**item));
    }
    return items;
}

}  // namespace larkspur::services::cosmos

// For tests of the gateway itself: its options for a folder, and a small HTTPS client that
// sends requests the way the Cosmos DB client does.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "test_support/test_gateway.hpp"

namespace larkspur::test_support {

// The principal the gateway knows kTestToken by in these options.
inline constexpr const char* kGatewayPrincipal = "00000000-0000-0000-0000-00000000beef";

inline gateway::GatewayOptions options_for(const std::filesystem::path& data_dir) {
    const auto& certificates = test_certificates();
    return gateway::GatewayOptions{.data_dir = data_dir,
                                   .cert_file = certificates.cert_file,
                                   .key_file = certificates.key_file,
                                   .tokens = {{kTestToken, kGatewayPrincipal}}};
}

struct Reply {
    int status = 0;  // 0: no answer arrived
    httplib::Headers headers{};
    nlohmann::json body{};  // discarded when the body is not JSON
    std::string text{};

    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct Call {
    std::string token = kTestToken;
    bool with_version = true;
    bool with_date = true;
    std::optional<int> max_item_count{};
    std::string continuation{};
    std::string range_id{};
};

class Client {
 public:
    explicit Client(int port, bool keep_alive = false) : m_client("127.0.0.1", port) {
        m_client.set_ca_cert_path(test_certificates().ca_file.string());
        m_client.enable_server_certificate_verification(true);
        m_client.set_keep_alive(keep_alive);
        m_client.set_tcp_nodelay(true);
        m_client.set_read_timeout(10, 0);
    }

    Reply get(const std::string& path, const Call& call = {}) {
        return reply(m_client.Get(path.c_str(), headers(call)));
    }

    Reply query(const std::string& path, const std::string& sql,
                const nlohmann::json& parameters = nlohmann::json::array(), const Call& call = {}) {
        auto all = headers(call);
        all.emplace("x-ms-documentdb-isquery", "True");
        all.emplace("x-ms-documentdb-query-enablecrosspartition", "True");
        const std::string body = nlohmann::json{{"query", sql}, {"parameters", parameters}}.dump();
        return reply(m_client.Post(path.c_str(), all, body, "application/query+json"));
    }

    httplib::SSLClient& raw() { return m_client; }

    static httplib::Headers headers(const Call& call) {
        httplib::Headers result;
        if (!call.token.empty()) result.emplace("authorization", "type%3Daad%26ver%3D1.0%26sig%3D" + call.token);
        if (call.with_version) result.emplace("x-ms-version", "2020-07-15");
        if (call.with_date) result.emplace("x-ms-date", "Tue, 01 Jul 2025 10:00:00 GMT");
        if (call.max_item_count) result.emplace("x-ms-max-item-count", std::to_string(*call.max_item_count));
        if (!call.continuation.empty()) result.emplace("x-ms-continuation", call.continuation);
        if (!call.range_id.empty()) result.emplace("x-ms-documentdb-partitionkeyrangeid", call.range_id);
        return result;
    }

 private:
    static Reply reply(const httplib::Result& result) {
        Reply out;
        if (!result) return out;
        out.status = result->status;
        out.headers = result->headers;
        out.text = result->body;
        out.body = nlohmann::json::parse(result->body, nullptr, false);
        return out;
    }

    httplib::SSLClient m_client;
};

// Objects by their id, anything else as itself: enough to compare result lists.
inline nlohmann::json ids(const nlohmann::json& documents) {
    auto result = nlohmann::json::array();
    for (const auto& document : documents)
        result.push_back(document.is_object() && document.contains("id") ? document["id"] : document);
    return result;
}

}  // namespace larkspur::test_support

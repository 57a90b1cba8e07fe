// The gateway's answers, apart from the HTTP server: one request in, one answer out. Holds the
// account, the accepted tokens, the role table and the faults to inject.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/cosmos_gateway/account_data.hpp"
#include "tools/cosmos_gateway/gateway.hpp"
#include "tools/cosmos_gateway/paging.hpp"
#include "tools/cosmos_gateway/sql.hpp"

namespace larkspur::tools::cosmos_gateway {

struct ServiceRequest {
    std::string method{};
    std::string path{};                            // decoded, e.g. "/dbs/db1/colls"
    std::map<std::string, std::string> headers{};  // names in lower case
    std::string body{};

    std::optional<std::string> header(const std::string& lower_case_name) const;
};

enum class Delivery {
    Answer,          // send the answer
    DropConnection,  // close the connection without answering
    EndlessBody,     // send the status, the headers and the body, then more of the page for ever
    Trickled,        // send the whole answer one byte at a time, a pause before each
    StalledMidBody,  // send the status, the headers and half the body, then nothing more
};

struct ServiceAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    Delivery delivery = Delivery::Answer;
    std::chrono::milliseconds pause{};  // between the bytes of a trickled answer
};

// The continuation a page carries under the fault `endless`, given where it starts and the page
// as it would be served.
std::optional<PagePosition> continuation_under(EndlessPages endless, const PagePosition& start, const Page& page);

class Service {
 public:
    Service(Account account, std::map<std::string, std::string> tokens, std::filesystem::path role_table,
            Faults faults);

    ServiceAnswer handle(const ServiceRequest& request);
    void set_faults(const Faults& faults);

 private:
    struct QueryRequest {
        Query query;
        Parameters parameters;
    };
    struct PageRequest {
        std::optional<PagePosition> start;
        std::size_t page_size = 100;
    };

    std::optional<ServiceAnswer> refuse_unauthorized(const ServiceRequest& request) const;
    ServiceAnswer respond(const ServiceRequest& request);
    ServiceAnswer route(const ServiceRequest& request, const std::vector<std::string>& segments);
    ServiceAnswer list(const ServiceRequest& request, const std::vector<nlohmann::json>& records,
                       const std::string& key, const std::string& rid);
    ServiceAnswer partition_key_ranges(const ServiceRequest& request, const Container& container);
    ServiceAnswer query_items(const ServiceRequest& request, const Container& container);
    ServiceAnswer refuse_ignore_case_contains(const ServiceRequest& request) const;
    std::expected<QueryRequest, ServiceAnswer> read_query(const ServiceRequest& request) const;
    std::expected<PageRequest, ServiceAnswer> read_paging(const ServiceRequest& request) const;
    ServiceAnswer answer(int status, const nlohmann::json& body) const;
    ServiceAnswer error(int status, const std::string& code, const std::string& message,
                        const std::string& substatus = {}) const;
    Faults faults() const;

    const Account m_account;
    const std::map<std::string, std::string> m_tokens;
    const std::filesystem::path m_role_table;
    mutable std::mutex m_mutex;
    Faults m_faults;
    int m_throttled = 0;
    int m_answered = 0;  // requests answered since the faults were set, for the stall
    mutable std::atomic<std::uint64_t> m_activity{0};
};

}  // namespace larkspur::tools::cosmos_gateway

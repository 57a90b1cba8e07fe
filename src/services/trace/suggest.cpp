// The suggestion queries over the containers of the chosen key.
#include "services/trace/suggest.hpp"

#include "platform/text/text.hpp"
#include "services/cosmos/cosmos.hpp"
#include "services/trace/query.hpp"
#include "services/trace/run.hpp"

#include <set>

namespace larkspur::services::trace {
namespace {

std::vector<std::string> first_values(const std::set<std::string>& values) {
    std::vector<std::string> out(values.begin(), values.end());
    if (out.size() > kSuggestLimit) out.resize(kSuggestLimit);
    return out;
}

}  // namespace

std::vector<std::string> suggest_values(const std::string& endpoint, const std::vector<std::string>& containers,
                                        const discover::KeyCandidate& key, const std::string& text,
                                        const cosmos::ClientSettings& settings) {
    const std::string wanted = platform::text::trim(text);
    if (wanted.size() < kMinSuggestBytes) return {};
    auto client = cosmos::make_client(endpoint, settings);
    if (!client) return {};

    std::set<std::string> values;
    for (const std::string& path : containers) {
        const auto name = split_container_path(path);
        if (!name) continue;
        const discover::KeyEntry* entry = key_entry_for(key, path);
        if (entry == nullptr) continue;
        // A key with a full stop in its path is asked for in each form a document may write it in.
        for (const std::string& field : sql_paths(entry->field)) {
            cosmos::Query query{.text = "SELECT DISTINCT VALUE " + field + " FROM c WHERE IS_STRING(" + field +
                                        ") AND CONTAINS(" + field + ", @v, true)",
                                .parameters = {{.name = "@v", .value = platform::json::Json(wanted)}}};
            auto found = cosmos::run_query(std::move(query), *client, name->database, name->container, kSuggestLimit);
            if (!found) {
                // An endpoint that let a query run out of time would make each further one wait as long.
                if (client->http.timed_out_requests() > 0) return first_values(values);
                continue;
            }
            for (const auto& value : *found) {
                if (value.is_string()) values.insert(value.get<std::string>());
            }
            if (values.size() > kSuggestLimit - 1) return first_values(values);
        }
    }
    return first_values(values);
}

}  // namespace larkspur::services::trace

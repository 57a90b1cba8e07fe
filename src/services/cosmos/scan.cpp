// scan_account and its sampling of one container into a ContainerSchema.
#include "services/cosmos/scan.hpp"

#include "services/cosmos/cosmos.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <map>

namespace larkspur::services::cosmos {
namespace {

namespace client_api = platform::cosmos_client;
using local_store::ContainerSchema;
using local_store::FieldInfo;

const char* type_name(const Json& value) {
    switch (value.type()) {
    case Json::value_t::boolean:
        return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return "number";
    case Json::value_t::string:
        return "string";
    case Json::value_t::array:
        return "array";
    case Json::value_t::object:
        return "object";
    default:
        return "null";
    }
}

void record_field(std::map<std::string, FieldInfo>& fields, const std::string& path, const Json& value) {
    auto [entry, inserted] = fields.try_emplace(path);
    FieldInfo& field = entry->second;
    if (inserted) {
        field.name = path;
    }
    std::string type = type_name(value);
    if (std::ranges::find(field.types, type) == field.types.end()) {
        field.types.push_back(std::move(type));
    }
    field.seen_in += 1;
    // Once the set is full, further texts are dropped without looking them up.
    if (field.values.size() < kMaxSampledValues) {
        if (auto text = sample_value_text(value); text && field.values.insert(std::move(*text)).second) {
            field.distinct += 1;
        }
    }
}

// The walk of flatten_fields, handing each path with the value found there (an object member
// that is walked into comes with an empty object) to `visit` instead of copying it. It goes
// at most kMaxPathSegments levels deep whatever the document's nesting.
template <class Visit>
void walk_fields(const std::string& prefix, const Json& value, unsigned depth, const Visit& visit) {
    if (!value.is_object()) {
        return;
    }
    static const Json kWalkedObject = Json::object();
    const unsigned member_depth = depth + 1;
    for (const auto& [key, member] : value.items()) {
        std::string path = prefix.empty() ? key : prefix + "." + key;
        if (member.is_object() && member_depth < kMaxPathSegments) {
            visit(path, kWalkedObject);
            walk_fields(path, member, member_depth, visit);
        } else {
            visit(std::move(path), member);
        }
    }
}

// The ids of every record a listing yields, read to its end.
std::expected<std::vector<std::string>, std::string> list_ids(client_api::Client& client,
                                                              std::expected<client_api::FeedPager, std::string> pager,
                                                              std::string_view operation) {
    if (!pager) {
        return std::unexpected(fmt::format("{}: {}", operation, pager.error()));
    }
    std::vector<std::string> ids;
    while (true) {
        auto record = client_api::next_item(client, *pager);
        if (!record) {
            return std::unexpected(fmt::format("{} item: {}", operation, record.error()));
        }
        if (!record->has_value()) {
            return ids;
        }
        const Json& value = **record;
        auto id = value.is_object() ? value.find("id") : value.end();
        if (id == value.end() || !id->is_string()) {
            return std::unexpected(fmt::format("{} item: a record without an id", operation));
        }
        ids.push_back(id->get<std::string>());
    }
}

std::expected<ContainerSchema, std::string> sample_container(client_api::Client& client, const std::string& database,
                                                             const std::string& container) {
    if (auto reference = client_api::read_container(client, database, container); !reference) {
        return std::unexpected(fmt::format("container_client: {}", reference.error()));
    }
    auto pager = client_api::query_items(database, container, {.text = "SELECT * FROM c"},
                                         {.max_item_count = kScanDocumentsPerContainer});
    if (!pager) {
        return std::unexpected(fmt::format("query_items: {}", pager.error()));
    }
    ContainerSample sample;
    while (sample.documents < kScanDocumentsPerContainer) {
        auto item = client_api::next_item(client, *pager);
        if (!item) {
            return std::unexpected(fmt::format("query_items item: {}", item.error()));
        }
        if (!item->has_value()) {
            break;
        }
        sample_document(sample, **item);
    }
    // Leaving here drops the query: no page after the one holding the 20th document is asked for.
    return finish_sample(database, container, std::move(sample));
}

}  // namespace

std::expected<std::vector<ContainerSchema>, std::string> scan_account(const std::string& endpoint,
                                                                      const ClientSettings& settings) {
    auto client = make_client(endpoint, settings);
    if (!client) {
        return std::unexpected(client.error());
    }
    auto databases = list_ids(*client, client_api::query_databases({.text = "SELECT * FROM dbs"}), "query_databases");
    if (!databases) {
        return std::unexpected(databases.error());
    }
    std::vector<ContainerSchema> schemas;
    for (const auto& database : *databases) {
        auto containers =
            list_ids(*client, client_api::query_containers(database, {.text = "SELECT * FROM c"}), "query_containers");
        if (!containers) {
            return std::unexpected(containers.error());
        }
        for (const auto& container : *containers) {
            auto schema = sample_container(*client, database, container);
            if (!schema) {
                return std::unexpected(schema.error());
            }
            schemas.push_back(std::move(*schema));
        }
    }
    return schemas;
}

void sample_document(ContainerSample& sample, const Json& document) {
    sample.documents += 1;
    walk_fields("", document, 0,
                [&](const std::string& path, const Json& value) { record_field(sample.fields, path, value); });
}

ContainerSchema finish_sample(const std::string& database, const std::string& container, ContainerSample sample) {
    ContainerSchema schema{
        .database = database, .container = container, .sampled_docs = sample.documents, .fields = {}};
    schema.fields.reserve(sample.fields.size());
    for (auto& [path, field] : sample.fields) {
        schema.fields.push_back(std::move(field));
    }
    std::ranges::stable_sort(schema.fields, [](const FieldInfo& a, const FieldInfo& b) {
        if (a.seen_in != b.seen_in) {
            return a.seen_in > b.seen_in;
        }
        return a.name < b.name;
    });
    return schema;
}

void flatten_fields(const std::string& prefix, const Json& value, unsigned depth, std::vector<FieldPath>& out) {
    walk_fields(prefix, value, depth,
                [&](std::string path, const Json& member) { out.emplace_back(std::move(path), member); });
}

std::optional<std::string> sample_value_text(const Json& value) {
    if (value.is_number()) {
        return platform::json::number_text(value);
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.size() > kMaxRecordedValueBytes) return std::nullopt;
        return text;
    }
    return std::nullopt;
}

}  // namespace larkspur::services::cosmos

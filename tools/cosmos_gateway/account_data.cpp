// Reading the data folder into an Account and the service-like ids of its resources.
#include "tools/cosmos_gateway/account_data.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace larkspur::tools::cosmos_gateway {
namespace {

// Resource ids are base64 of a few bytes, with "-" in place of "/", as the service writes them.
std::string resource_id(const std::vector<std::uint8_t>& bytes) {
    static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (i + 1 < bytes.size()) group |= std::uint32_t{bytes[i + 1]} << 8;
        if (i + 2 < bytes.size()) group |= bytes[i + 2];
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    return text;
}

void append_big_endian(std::vector<std::uint8_t>& bytes, std::uint64_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::string etag(std::uint64_t serial) {
    return fmt::format("\"{:08x}-0000-0000-0000-{:012x}\"", serial >> 48, serial & 0xffffffffffffULL);
}

std::vector<std::string> key_segments(std::string_view path) {
    std::vector<std::string> segments;
    if (path.starts_with('/')) path.remove_prefix(1);
    while (true) {
        auto slash = path.find('/');
        segments.emplace_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return segments;
}

// The entries of dir that name a database (sub-folders) or a container (.json files), in byte
// order of the ids they name.
std::vector<std::filesystem::path> resource_entries(const std::filesystem::path& dir, bool folders) {
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (folders ? entry.is_directory() : entry.is_regular_file() && entry.path().extension() == ".json")
            entries.push_back(entry.path());
    }
    std::ranges::sort(entries, {},
                      [folders](const auto& path) { return (folders ? path.filename() : path.stem()).string(); });
    return entries;
}

std::expected<nlohmann::json, std::string> read_json_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected(fmt::format("cannot read {}", file.string()));
    std::stringstream text;
    text << in.rdbuf();
    auto value = nlohmann::json::parse(text.str(), nullptr, false);
    if (value.is_discarded()) return std::unexpected(fmt::format("{} is not valid JSON", file.string()));
    return value;
}

std::expected<Container, std::string> load_container(const std::filesystem::path& file,
                                                     const std::vector<std::uint8_t>& rid_bytes,
                                                     const std::string& database_self) {
    auto content = read_json_file(file);
    if (!content) return std::unexpected(content.error());
    if (!content->is_object()) return std::unexpected(fmt::format("{}: expected a JSON object", file.string()));

    Container container{.id = file.stem().string(), .partition_key = "/id"};
    int range_count = 1;
    const nlohmann::json* documents = nullptr;
    if (auto it = content->find("partition_key"); it != content->end()) {
        if (!it->is_string() || !it->get<std::string>().starts_with('/'))
            return std::unexpected(fmt::format("{}: partition_key must be a path such as \"/pk\"", file.string()));
        container.partition_key = it->get<std::string>();
    }
    if (auto it = content->find("partition_ranges"); it != content->end()) {
        if (!it->is_number_integer() || it->get<std::int64_t>() < 1 || it->get<std::int64_t>() > 4096)
            return std::unexpected(
                fmt::format("{}: partition_ranges must be a whole number from 1 to 4096", file.string()));
        range_count = it->get<int>();
    }
    if (auto it = content->find("documents"); it != content->end()) {
        if (!it->is_array()) return std::unexpected(fmt::format("{}: documents must be an array", file.string()));
        documents = &*it;
    }

    const std::string rid = resource_id(rid_bytes);
    const std::string self = database_self + "colls/" + rid + "/";
    container.record = {
        {"id", container.id},
        {"partitionKey", {{"paths", {container.partition_key}}, {"kind", "Hash"}}},
        {"_rid", rid},
        {"_self", self},
        {"_etag", etag(rid_bytes.back())},
        {"_ts", kDefaultTimestamp},
        {"_docs", "docs/"},
        {"_sprocs", "sprocs/"},
        {"_triggers", "triggers/"},
        {"_udfs", "udfs/"},
        {"_conflicts", "conflicts/"},
    };
    container.ranges.resize(static_cast<std::size_t>(range_count));
    const auto no_documents = nlohmann::json::array();
    std::uint64_t serial = 0;
    for (nlohmann::json document : documents == nullptr ? no_documents : *documents) {
        ++serial;
        if (document.is_object()) {
            auto doc_rid_bytes = rid_bytes;
            append_big_endian(doc_rid_bytes, serial, 8);
            const std::string doc_rid = resource_id(doc_rid_bytes);
            document["_rid"] = doc_rid;
            document["_self"] = self + "docs/" + doc_rid + "/";
            document["_etag"] = etag(serial);
            document["_attachments"] = "attachments/";
            if (!document.contains("_ts")) document["_ts"] = kDefaultTimestamp;
        }
        auto range = partition_range_of(document, container.partition_key, container.ranges.size());
        container.ranges[range].push_back(std::move(document));
    }
    if (auto it = content->find("document_texts"); it != content->end()) {
        if (!it->is_array() || !std::ranges::all_of(*it, [](const nlohmann::json& text) { return text.is_string(); }))
            return std::unexpected(fmt::format("{}: document_texts must be an array of texts", file.string()));
        for (const auto& text : *it) {
            container.ranges[0].push_back(document_text_stand_in(container.document_texts.size()));
            container.document_texts.push_back(text.get<std::string>());
        }
    }
    return container;
}

std::expected<Account, std::string> read_account(const std::filesystem::path& data_dir) {
    std::error_code error;
    if (!std::filesystem::is_directory(data_dir, error))
        return std::unexpected(fmt::format("data folder {} does not exist", data_dir.string()));

    Account account;
    auto normal = data_dir.lexically_normal();
    account.name = normal.has_filename() ? normal.filename().string() : normal.parent_path().filename().string();
    if (account.name.empty()) account.name = "localhost";

    std::uint64_t database_serial = 0;
    for (const auto& db_path : resource_entries(data_dir, true)) {
        ++database_serial;
        std::vector<std::uint8_t> db_rid_bytes{'L', 'k'};
        append_big_endian(db_rid_bytes, database_serial, 2);
        const std::string db_rid = resource_id(db_rid_bytes);
        Database database{.id = db_path.filename().string()};
        database.record = {
            {"id", database.id},
            {"_rid", db_rid},
            {"_self", "dbs/" + db_rid + "/"},
            {"_etag", etag(database_serial)},
            {"_colls", "colls/"},
            {"_users", "users/"},
            {"_ts", kDefaultTimestamp},
        };
        std::uint64_t container_serial = 0;
        for (const auto& file : resource_entries(db_path, false)) {
            auto rid_bytes = db_rid_bytes;
            append_big_endian(rid_bytes, 0x80000000ULL + ++container_serial, 4);
            auto container = load_container(file, rid_bytes, "dbs/" + db_rid + "/");
            if (!container) return std::unexpected(container.error());
            database.containers.push_back(std::move(*container));
        }
        account.databases.push_back(std::move(database));
    }
    return account;
}

}  // namespace

const nlohmann::json* partition_key_value(const nlohmann::json& document, std::string_view partition_key_path) {
    const nlohmann::json* value = &document;
    for (const auto& segment : key_segments(partition_key_path)) {
        if (!value->is_object()) return nullptr;
        auto it = value->find(segment);
        if (it == value->end()) return nullptr;
        value = &*it;
    }
    return value;
}

std::size_t partition_range_of_key(const nlohmann::json* key, std::size_t range_count) {
    const std::string text = key ? key->dump() : std::string();
    std::uint64_t hash = 14695981039346656037ULL;
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    }
    return range_count == 0 ? 0 : static_cast<std::size_t>(hash % range_count);
}

std::size_t partition_range_of(const nlohmann::json& document, std::string_view partition_key_path,
                               std::size_t range_count) {
    return partition_range_of_key(partition_key_value(document, partition_key_path), range_count);
}

// The stand-in is written as "\u0001text:<index>" in a body; no data file holds such a string.
constexpr std::string_view kStandInPrefix = "\x01text:";
constexpr std::string_view kWrittenStandInPrefix = "\"\\u0001text:";

nlohmann::json document_text_stand_in(std::size_t index) { return std::string(kStandInPrefix) + std::to_string(index); }

void splice_document_texts(std::string& body, const std::vector<std::string>& texts) {
    if (texts.empty()) return;
    std::string spliced;
    std::size_t copied = 0;
    for (std::size_t at = body.find(kWrittenStandInPrefix); at != std::string::npos;
         at = body.find(kWrittenStandInPrefix, copied)) {
        const std::size_t digits = at + kWrittenStandInPrefix.size();
        const std::size_t quote = body.find('"', digits);
        if (quote == std::string::npos) break;
        std::size_t index = 0;
        auto [end, failure] = std::from_chars(body.data() + digits, body.data() + quote, index);
        spliced.append(body, copied, at - copied);
        if (failure == std::errc() && end == body.data() + quote && index < texts.size()) {
            spliced += texts[index];
        } else {
            spliced.append(body, at, quote + 1 - at);
        }
        copied = quote + 1;
    }
    spliced.append(body, copied);
    body = std::move(spliced);
}

std::expected<Account, std::string> load_account(const std::filesystem::path& data_dir) {
    try {
        return read_account(data_dir);
    } catch (const std::exception& failure) {
        return std::unexpected(fmt::format("cannot read the data folder {}: {}", data_dir.string(), failure.what()));
    }
}

const Database* find_database(const Account& account, std::string_view id) {
    auto it = std::ranges::find(account.databases, id, &Database::id);
    return it == account.databases.end() ? nullptr : &*it;
}

const Container* find_container(const Database& database, std::string_view id) {
    auto it = std::ranges::find(database.containers, id, &Container::id);
    return it == database.containers.end() ? nullptr : &*it;
}

}  // namespace larkspur::tools::cosmos_gateway

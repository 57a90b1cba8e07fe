// The account a gateway serves: databases, containers and documents read from a data folder,
// with the system properties the service adds and each document placed in its partition range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace larkspur::tools::cosmos_gateway {

struct Container {
    std::string id{};
    nlohmann::json record{};                            // as the container listing shows it
    std::string partition_key{};                        // "/pk"
    std::vector<std::vector<nlohmann::json>> ranges{};  // documents of each partition range, file order
    std::vector<std::string> document_texts{};          // served byte for byte where their stand-ins stand in range 0
};

struct Database {
    std::string id{};
    nlohmann::json record{};
    std::vector<Container> containers{};  // byte order of their ids
};

struct Account {
    std::string name{};
    std::vector<Database> databases{};  // byte order of their ids
};

// The service's time stamp for documents that bring none of their own.
inline constexpr std::int64_t kDefaultTimestamp = 1700000000;

// Reads <data_dir>/<database id>/<container id>.json, each
// {"partition_key": "/pk", "partition_ranges": 1, "documents": [ ... ]}.
[[nodiscard]] std::expected<Account, std::string> load_account(const std::filesystem::path& data_dir);

// The partition range a document lives in: FNV-1a (64 bit) of the compact JSON text of its
// partition key value (of the empty text when it has none), modulo the number of ranges.
std::size_t partition_range_of(const nlohmann::json& document, std::string_view partition_key_path,
                               std::size_t range_count);
// The value at a document's partition key path; null when the document has none.
const nlohmann::json* partition_key_value(const nlohmann::json& document, std::string_view partition_key_path);
// The partition range of a partition key value (null: none), as partition_range_of places documents.
std::size_t partition_range_of_key(const nlohmann::json* key, std::size_t range_count);

// A document given as text stands in a range as this string until an answer's body is written;
// splice_document_texts then puts the text in its place.
nlohmann::json document_text_stand_in(std::size_t index);
void splice_document_texts(std::string& body, const std::vector<std::string>& texts);

const Database* find_database(const Account& account, std::string_view id);
const Container* find_container(const Database& database, std::string_view id);

}  // namespace larkspur::tools::cosmos_gateway

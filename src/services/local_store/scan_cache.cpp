// Cache keys, paths, and reading and writing the scan cache files.
#include "services/local_store/scan_cache.hpp"

#include "platform/folders/folders.hpp"
#include "platform/json/record.hpp"
#include "platform/text/text.hpp"
#include "services/local_store/files.hpp"
#include "services/local_store/record_rules.hpp"

namespace larkspur::services::local_store {
namespace {

bool is_ascii_letter_or_digit(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

}  // namespace

// Walks the text one scalar at a time: decode_one gives the scalar and the number of bytes it
// took, so a multi-byte character yields exactly one character of the key. The cast to char keeps
// the value because only ASCII scalars reach it.
std::string cache_key(std::string_view endpoint) {
    std::string key;
    for (std::size_t i = 0; i < endpoint.size();) {
        const platform::text::Decoded decoded = platform::text::decode_one(endpoint.substr(i));
        key.push_back(is_ascii_letter_or_digit(decoded.scalar) ? static_cast<char>(decoded.scalar) : '-');
        i += decoded.length;
    }
    return key;
}

std::filesystem::path scan_cache_path(std::string_view endpoint) {
    const std::string key = cache_key(endpoint);
    // Trims the hyphens at both ends; an empty key or one made only of hyphens gives the name
    // ".json". Example: for "-a-", first is 1 and the last non-hyphen is 1, so the length is 1 and
    // the name is "a.json".
    const std::size_t first = key.find_first_not_of('-');
    const std::string trimmed =
        first == std::string::npos ? "" : key.substr(first, key.find_last_not_of('-') - first + 1);
    return platform::folders::roaming_app_data() / "larkspur" / "scans" / (trimmed + ".json");
}

std::expected<CachedScan, std::string> read_cached_scan(std::string_view bytes) {
    return platform::json::read_record<CachedScan>(bytes);
}

std::string write_schemas(const std::vector<ContainerSchema>& schemas) {
    return platform::json::write_record(schemas, platform::json::Layout::Compact);
}

std::optional<CachedScan> load_cached_scan(std::string_view endpoint) {
    const auto bytes = read_whole_file(scan_cache_path(endpoint));
    // A missing file and an unreadable one both give no scan; neither is written or removed here.
    if (!bytes) return std::nullopt;
    auto scan = read_cached_scan(*bytes);
    if (!scan) return std::nullopt;
    return std::move(*scan);
}

void save_cached_scan(std::string_view endpoint, const std::vector<ContainerSchema>& schemas) {
    // Returns before touching the disk, so an empty scan neither creates the folder nor replaces a
    // good cache file.
    if (schemas.empty()) return;
    const CachedScan scan{.scanned_at = unix_seconds_now(), .schemas = schemas};
    replace_file(scan_cache_path(endpoint), platform::json::write_record(scan, platform::json::Layout::Compact));
}

}  // namespace larkspur::services::local_store

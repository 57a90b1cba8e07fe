// The scan cache: one file per account under "larkspur/scans" holding the account's last
// successful scan as compact JSON, so the account screen can show schemas at once.
#pragma once

#include "services/local_store/scan_records.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspur::services::local_store {

// Every character (Unicode scalar value) that is not an ASCII letter or digit becomes one "-";
// runs are kept. The file name trims the "-" from both ends afterwards.
[[nodiscard]] std::string cache_key(std::string_view endpoint);

// "larkspur/scans/<key>.json" in the roaming application-data folder (or in ".").
[[nodiscard]] std::filesystem::path scan_cache_path(std::string_view endpoint);

// A cached scan from JSON text; the error text names the first problem and where it lies.
[[nodiscard]] std::expected<CachedScan, std::string> read_cached_scan(std::string_view bytes);

// The schemas as compact JSON, the value of "schemas" in a cache file.
[[nodiscard]] std::string write_schemas(const std::vector<ContainerSchema>& schemas);

// The account's cached scan, or none when the file is missing or does not read.
[[nodiscard]] std::optional<CachedScan> load_cached_scan(std::string_view endpoint);

// Stores the schemas with the current time, replacing the file in one step. An empty list
// leaves an existing file as it is; failures are ignored.
void save_cached_scan(std::string_view endpoint, const std::vector<ContainerSchema>& schemas);

}  // namespace larkspur::services::local_store

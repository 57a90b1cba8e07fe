// The schema scan of an account: the first documents of every container, flattened into dotted
// field paths with their types, occurrence counts and sampled values.
#pragma once

#include "platform/json/json.hpp"
#include "services/cosmos/cosmos.hpp"
#include "services/local_store/scan_records.hpp"

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace larkspur::services::cosmos {

using FieldPath = std::pair<std::string, platform::json::Json>;

inline constexpr std::uint64_t kScanDocumentsPerContainer = 20;
inline constexpr std::size_t kMaxSampledValues = 256;
inline constexpr unsigned kMaxPathSegments = 3;
// The longest value text recorded, in UTF-8 bytes. No key, order-by or label value comes near
// it, while payloads and attachments of a megabyte or more do: such a text still counts in
// seen_in and types, but recording it would fill the scan cache with copies of whole payloads
// and let them link containers or become a proposed key.
inline constexpr std::size_t kMaxRecordedValueBytes = 1024;

// The working state of sampling one container: documents read so far and the fields by path.
struct ContainerSample {
    std::uint64_t documents = 0;
    std::map<std::string, local_store::FieldInfo> fields{};
    bool operator==(const ContainerSample&) const = default;
};

// Every database, every container, its first 20 documents; the first failure ends the scan.
[[nodiscard]] std::expected<std::vector<local_store::ContainerSchema>, std::string> scan_account(
    const std::string& endpoint, const ClientSettings& settings = {});

// Appends (path, value) for each member of an object value, members of member objects too up to
// three segments; an object member comes with an empty object, then its own members.
void flatten_fields(const std::string& prefix, const platform::json::Json& value, unsigned depth,
                    std::vector<FieldPath>& out);

// Counts one document (whatever its kind) and records each path it yields.
void sample_document(ContainerSample& sample, const platform::json::Json& document);

// The schema of a sampled container: its fields most frequent first, ties by name.
[[nodiscard]] local_store::ContainerSchema finish_sample(const std::string& database, const std::string& container,
                                                         ContainerSample sample);

// The scan's text of a value: numbers as the JSON writer writes them, strings (empty ones too)
// up to kMaxRecordedValueBytes as they are; nothing for longer strings and other values.
[[nodiscard]] std::optional<std::string> sample_value_text(const platform::json::Json& value);

}  // namespace larkspur::services::cosmos

// How the records of history.json and of a scan are read and written as JSON: one rules list
// per record, found by the reader and writer of platform/json beside the record type.
#pragma once

#include "platform/json/record.hpp"
#include "services/local_store/records.hpp"
#include "services/local_store/scan_records.hpp"

#include <type_traits>

namespace larkspur::services::local_store {

using platform::json::RecordRules;

[[nodiscard]] const RecordRules<CosmosAccount>& record_rules(std::type_identity<CosmosAccount>);
[[nodiscard]] const RecordRules<Entry>& record_rules(std::type_identity<Entry>);
[[nodiscard]] const RecordRules<ErrorRule>& record_rules(std::type_identity<ErrorRule>);
[[nodiscard]] const RecordRules<Store>& record_rules(std::type_identity<Store>);
[[nodiscard]] const RecordRules<FieldInfo>& record_rules(std::type_identity<FieldInfo>);
[[nodiscard]] const RecordRules<ContainerSchema>& record_rules(std::type_identity<ContainerSchema>);
[[nodiscard]] const RecordRules<CachedScan>& record_rules(std::type_identity<CachedScan>);

}  // namespace larkspur::services::local_store

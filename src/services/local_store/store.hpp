// history.json: the recently opened accounts, the recently followed values and the error rules
// of each account. Nothing is kept in memory: every operation reads the file afresh, and every
// change writes the whole store back. No operation reports a failure.
#pragma once

#include "services/local_store/records.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace larkspur::services::local_store {

inline constexpr std::size_t kMaxRecentAccounts = 5;
inline constexpr std::size_t kMaxRecentValues = 5;

// "larkspur/history.json" in the roaming application-data folder (or in ".").
[[nodiscard]] std::filesystem::path store_path();

// A store from JSON text; the error text names the first problem and where it lies.
[[nodiscard]] std::expected<Store, std::string> read_store(std::string_view bytes);

// The store in the file, or the empty store when the file is absent or does not read.
[[nodiscard]] Store load_store();

// Writes the store pretty-printed as the whole file, in one step. An existing file that does
// not read as a store is first kept aside as "history.json.unreadable-<unix seconds>".
void save_store(const Store& store);

[[nodiscard]] std::vector<ErrorRule> error_rules_for(const std::string& endpoint);
// An empty list removes the account from the error rules.
void set_error_rules(const std::string& endpoint, const std::vector<ErrorRule>& rules);

[[nodiscard]] std::vector<Entry> recent_values_for(const std::string& endpoint);
// Puts the entry first, drops any older entry of the same value and keeps at most five.
std::vector<Entry> push_recent_value(const std::string& endpoint, const Entry& entry);
std::vector<Entry> clear_recent_values(const std::string& endpoint);

// Puts the account first (replacing one with the same endpoint) and keeps at most five.
std::vector<CosmosAccount> remember_account(const CosmosAccount& account);
std::vector<CosmosAccount> forget_account(const std::string& endpoint);

}  // namespace larkspur::services::local_store

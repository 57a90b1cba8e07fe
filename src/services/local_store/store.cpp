// The operations on history.json, each a read of the whole file, one change and a write.
#include "services/local_store/store.hpp"

#include "platform/folders/folders.hpp"
#include "platform/json/record.hpp"
#include "services/local_store/files.hpp"
#include "services/local_store/record_rules.hpp"

#include <algorithm>
#include <system_error>

namespace larkspur::services::local_store {
namespace fs = std::filesystem;

namespace {

// A file that is there but does not read as a store may have been edited by hand; it is kept
// rather than overwritten.
void keep_unreadable_file(const fs::path& path) {
    // The error_code overload keeps a missing path, a folder or a failed status check from
    // throwing; all of them return early.
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return;
    const auto bytes = read_whole_file(path);
    // A file that reads as a store stays where it is and is simply replaced afterwards.
    if (bytes && read_store(*bytes)) return;
    move_aside(path, unix_seconds_now());
}

// Removes every element that same matches with the item, puts the item first and cuts the list to
// limit. Example: [6,5,4,3,2] and 3 give [6,5,4,2], then [3,6,5,4,2].
template <class T, class Same>
void put_first(std::vector<T>& list, const T& item, std::size_t limit, Same same) {
    std::erase_if(list, [&](const T& old) { return same(old, item); });
    list.insert(list.begin(), item);
    // The limit is applied only here, so a list longer than the limit that came from the file
    // shrinks on the next insertion, never on removal.
    if (list.size() > limit) list.resize(limit);
}

}  // namespace

fs::path store_path() { return platform::folders::roaming_app_data() / "larkspur" / "history.json"; }

std::expected<Store, std::string> read_store(std::string_view bytes) {
    return platform::json::read_record<Store>(bytes);
}

Store load_store() {
    const auto bytes = read_whole_file(store_path());
    // A missing file and an unreadable one give the same empty store, so a change made after
    // either starts from nothing.
    if (!bytes) return {};
    auto store = read_store(*bytes);
    if (!store) return {};
    return std::move(*store);
}

void save_store(const Store& store) {
    const fs::path path = store_path();
    // Must come before replace_file, or the damaged contents would already be gone.
    keep_unreadable_file(path);
    replace_file(path, platform::json::write_record(store, platform::json::Layout::Pretty));
}

std::vector<ErrorRule> error_rules_for(const std::string& endpoint) {
    const Store store = load_store();
    const auto found = store.error_rules.find(endpoint);
    return found == store.error_rules.end() ? std::vector<ErrorRule>{} : found->second;
}

void set_error_rules(const std::string& endpoint, const std::vector<ErrorRule>& rules) {
    Store store = load_store();
    if (rules.empty()) {
        // Erasing instead of storing an empty list keeps the endpoint out of the file entirely.
        store.error_rules.erase(endpoint);
    } else {
        store.error_rules.insert_or_assign(endpoint, rules);
    }
    save_store(store);
}

std::vector<Entry> recent_values_for(const std::string& endpoint) {
    const Store store = load_store();
    const auto found = store.accounts.find(endpoint);
    return found == store.accounts.end() ? std::vector<Entry>{} : found->second;
}

std::vector<Entry> push_recent_value(const std::string& endpoint, const Entry& entry) {
    Store store = load_store();
    // operator[] adds an empty list for a new endpoint; put_first then leaves at least the new
    // entry in it.
    std::vector<Entry>& values = store.accounts[endpoint];
    put_first(values, entry, kMaxRecentValues, [](const Entry& a, const Entry& b) { return a.value == b.value; });
    save_store(store);
    // The list is returned as computed, whether or not the write succeeded.
    return values;
}

std::vector<Entry> clear_recent_values(const std::string& endpoint) {
    Store store = load_store();
    store.accounts.erase(endpoint);
    save_store(store);
    // The file is rewritten even when the endpoint was absent.
    return {};
}

std::vector<CosmosAccount> remember_account(const CosmosAccount& account) {
    Store store = load_store();
    // Accounts match by endpoint only, so a later call with other details replaces the older
    // record.
    put_first(store.recent_accounts, account, kMaxRecentAccounts,
              [](const CosmosAccount& a, const CosmosAccount& b) { return a.documentEndpoint == b.documentEndpoint; });
    save_store(store);
    return store.recent_accounts;
}

std::vector<CosmosAccount> forget_account(const std::string& endpoint) {
    Store store = load_store();
    // Removal never trims the list to kMaxRecentAccounts.
    std::erase_if(store.recent_accounts, [&](const CosmosAccount& a) { return a.documentEndpoint == endpoint; });
    save_store(store);
    return store.recent_accounts;
}

}  // namespace larkspur::services::local_store

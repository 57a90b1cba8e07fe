// The program's own record files (history.json, a scan cache file) and the release feed, read
// from any bytes. A text that reads must write back to a text that reads as the same record.
#include "platform/json/record.hpp"
#include "services/local_store/record_rules.hpp"
#include "services/local_store/scan_cache.hpp"
#include "services/local_store/store.hpp"
#include "update_check/feed.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

namespace json = larkspur::platform::json;
namespace local_store = larkspur::services::local_store;

void expect(bool holds) {
    if (!holds) std::abort();
}

template <class Record, class Read>
void read_and_write_back(std::string_view text, Read read, json::Layout layout) {
    const auto record = read(text);
    if (!record) return;
    const auto again = read(json::write_record(*record, layout));
    expect(again.has_value() && *again == *record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    read_and_write_back<local_store::Store>(text, local_store::read_store, json::Layout::Pretty);
    read_and_write_back<local_store::CachedScan>(text, local_store::read_cached_scan, json::Layout::Compact);
    (void)larkspur::update_check::read_latest_json(text);
    return 0;
}

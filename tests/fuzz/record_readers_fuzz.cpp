// The program's own record files (history.json, a scan cache file), the release feed and the
// token output of az and azd, read from any bytes. A text that reads must write back to a text
// that reads as the same record.
#include "platform/cosmos_client/credential.hpp"
#include "platform/json/record.hpp"
#include "platform/text/text.hpp"
#include "services/local_store/record_rules.hpp"
#include "services/local_store/scan_cache.hpp"
#include "services/local_store/store.hpp"
#include "update_check/feed.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

namespace json = larkspur::platform::json;
namespace local_store = larkspur::services::local_store;
namespace cosmos_client = larkspur::platform::cosmos_client;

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
    // A token read from az's or azd's output is never empty.
    for (auto read : {cosmos_client::read_az_token, cosmos_client::read_azd_token}) {
        const auto token = read(text);
        expect(!token || !larkspur::platform::text::is_blank(token->secret));
    }
    // What a screen shows of a value: a prefix of it, or of it up to "…", never longer.
    namespace text_rules = larkspur::platform::text;
    const std::string shown = text_rules::shown_text(text, 16);
    expect(text_rules::scalar_count(shown) <= 16);
    expect(text.starts_with(shown) ||
           (shown.ends_with("\u2026") && text.starts_with(shown.substr(0, shown.size() - 3))));
    return 0;
}

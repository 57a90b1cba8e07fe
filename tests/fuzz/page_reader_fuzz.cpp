// A result page or a refusal as the service might send it: read as the client reads it, then
// each record handled as the scan and the document panel handle it. A page that reads must write
// back to the same value.
#include "platform/cosmos_client/page_records.hpp"
#include "platform/cosmos_client/requests.hpp"
#include "platform/json/value_reader.hpp"
#include "services/cosmos/scan.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

namespace client = larkspur::platform::cosmos_client;
namespace json = larkspur::platform::json;

void expect(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const larkspur::platform::http::Response response{
        .status = 200, .headers = {}, .body = std::string(reinterpret_cast<const char*>(data), size)};
    (void)client::status_error(response);
    // A page the bounds let through holds at most the records asked for, and is one the page
    // reader reads.
    auto bounded = client::page_records(response, "Documents", 20);
    expect(!bounded || bounded->size() <= 20);
    auto page = client::response_json(response);
    if (!page) {
        expect(!bounded);
        return 0;
    }

    const std::string compact = json::write_compact(*page);
    const auto again = json::parse_json(compact);
    expect(again.has_value() && *again == *page);

    auto found = page->is_object() ? page->find("Documents") : page->end();
    if (found == page->end() || !found->is_array()) return 0;
    std::vector<json::Json> records = std::move(found->get_ref<json::Json::array_t&>());
    larkspur::services::cosmos::ContainerSample sample;
    for (const json::Json& record : records) {
        larkspur::services::cosmos::sample_document(sample, record);
        (void)json::write_pretty_within(record, std::size_t{1} << 20);
    }
    return 0;
}

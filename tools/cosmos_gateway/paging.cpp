// Continuation tokens are small JSON objects; clients treat them as opaque text.
#include "tools/cosmos_gateway/paging.hpp"

#include <algorithm>

namespace larkspur::tools::cosmos_gateway {

std::string continuation_text(const PagePosition& position) {
    return nlohmann::json{{"range", position.range}, {"next", position.next}, {"page", position.page}}.dump();
}

std::expected<PagePosition, std::string> parse_continuation(std::string_view text) {
    auto token = nlohmann::json::parse(text, nullptr, false);
    auto whole = [&](const char* key) {
        auto it = token.find(key);
        return it != token.end() && it->is_number_unsigned();
    };
    if (!token.is_object() || !whole("range") || !whole("next") || !whole("page") || token["page"] == 0)
        return std::unexpected("Invalid continuation token");
    return PagePosition{.range = token["range"].get<std::size_t>(),
                        .next = token["next"].get<std::size_t>(),
                        .page = token["page"].get<std::size_t>()};
}

Page read_page(const std::vector<std::size_t>& ranges,
               const std::function<std::vector<nlohmann::json>(std::size_t)>& results_of, const PagePosition& start,
               std::size_t page_size) {
    const auto results = results_of(start.range);
    const std::size_t first = std::min(start.next, results.size());
    const std::size_t end = first + std::min(page_size, results.size() - first);

    Page page{.items = {results.begin() + static_cast<std::ptrdiff_t>(first),
                        results.begin() + static_cast<std::ptrdiff_t>(end)}};
    if (end < results.size()) {
        page.continuation = PagePosition{.range = start.range, .next = end, .page = start.page + 1};
        return page;
    }
    auto here = std::ranges::find(ranges, start.range);
    if (here != ranges.end() && std::next(here) != ranges.end())
        page.continuation = PagePosition{.range = *std::next(here), .next = 0, .page = start.page + 1};
    return page;
}

}  // namespace larkspur::tools::cosmos_gateway

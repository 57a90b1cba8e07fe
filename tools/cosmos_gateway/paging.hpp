// Result pages and the continuation tokens that link them. Like the service, a cross-partition
// query is served one partition range after another, so a page never mixes ranges and a range
// without results yields an empty page that still carries a continuation.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace larkspur::tools::cosmos_gateway {

// Where a page starts: a range, the index of its next result and the page's number from 1.
struct PagePosition {
    std::size_t range = 0;
    std::size_t next = 0;
    std::size_t page = 1;
    bool operator==(const PagePosition&) const = default;
};

std::string continuation_text(const PagePosition& position);
[[nodiscard]] std::expected<PagePosition, std::string> parse_continuation(std::string_view text);

struct Page {
    std::vector<nlohmann::json> items{};
    std::optional<PagePosition> continuation{};  // absent on the last page
};

// ranges: the range indexes the query visits, in order; results_of(range) gives all results of
// one range. start.range must be one of ranges.
Page read_page(const std::vector<std::size_t>& ranges,
               const std::function<std::vector<nlohmann::json>(std::size_t)>& results_of, const PagePosition& start,
               std::size_t page_size);

}  // namespace larkspur::tools::cosmos_gateway

// The container list and its rows in the headless host: counts and texts, opening and
// closing rows one by one and all at once, the key chips and the schema table.
#include "screens/home/container_list.hpp"

#include "platform/ui/headless/headless_host.hpp"
#include "screens/home/container_row.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace larkspur::screens::home {
namespace {

using services::discover::KeyCandidate;
using services::local_store::ContainerSchema;
using services::local_store::FieldInfo;
using ui::headless::DomNode;
using ui::headless::HeadlessHost;
using ui::headless::HeadlessWindow;

FieldInfo field(std::string name, std::vector<std::string> types, std::uint64_t seen_in, std::uint64_t distinct) {
    return {.name = std::move(name), .types = std::move(types), .seen_in = seen_in, .distinct = distinct, .values = {}};
}

ContainerSchema orders_schema() {
    return {.database = "shop",
            .container = "orders",
            .sampled_docs = 20,
            .fields = {field("id", {"string"}, 20, 20), field("orderId", {"string", "null"}, 7, 5),
                       field("total", {"number"}, 3, 3)}};
}

std::vector<ContainerSchema> three_schemas() {
    return {orders_schema(),
            {.database = "shop", .container = "payments", .sampled_docs = 4, .fields = {field("id", {"string"}, 4, 4)}},
            {.database = "archive", .container = "orders", .sampled_docs = 0, .fields = {}}};
}

KeyCandidate order_key() {
    KeyCandidate key;
    key.id = "shop/orders\u0001orderId";
    key.name = "orderId";
    key.entries = {{.container = "shop/orders", .field = "orderId", .seen_in = 7, .sampled_docs = 20, .distinct = 5},
                   {.container = "shop/payments", .field = "id", .seen_in = 4, .sampled_docs = 4, .distinct = 4}};
    return key;
}

std::vector<const DomNode*> rows_of(const HeadlessWindow& window) { return window.all_by_class("container-row"); }

std::string toggle_text(const HeadlessWindow& window) {
    return window.by_class("panel-head")->by_tag("button")->text_content();
}

std::vector<bool> open_flags(const HeadlessWindow& window) {
    std::vector<bool> flags;
    for (const DomNode* row : rows_of(window)) {
        const bool open = row->has_class("open");
        EXPECT_EQ(row->by_class("caret")->text_content(), open ? "▾" : "▸");
        EXPECT_EQ(row->by_class("schema-table") != nullptr, open);
        flags.push_back(open);
    }
    return flags;
}

void click_head(HeadlessWindow& window, std::size_t row) {
    window.click(rows_of(window).at(row)->by_class("container-head"));
}

TEST(ContainerList, NoSchemasShowsOnlyTheEmptyPanel) {
    HeadlessHost host;
    auto& window = host.open(ContainerList({.schemas = {}, .key = order_key()}));
    ASSERT_NE(window.by_class("panel"), nullptr);
    EXPECT_EQ(window.by_class("panel")->text_content(), "No databases/containers found in this account.");
    EXPECT_EQ(window.by_class("panel-head"), nullptr);
    EXPECT_EQ(window.by_tag("button"), nullptr);
}

TEST(ContainerList, HeadAndRowsShowNamesAndCounts) {
    HeadlessHost host;
    auto& window = host.open(ContainerList({.schemas = three_schemas(), .key = std::nullopt}));
    EXPECT_EQ(window.by_tag("h3")->text_content(), "Containers");
    EXPECT_EQ(window.by_class("panel-head")->by_class("chip")->text_content(), "3 sampled");
    EXPECT_TRUE(window.by_class("panel-head")->by_class("chip")->has_class("muted"));
    EXPECT_EQ(toggle_text(window), "Expand all");

    const auto rows = rows_of(window);
    ASSERT_EQ(rows.size(), 3u);
    const char* names[] = {"shop / orders", "shop / payments", "archive / orders"};
    const char* metas[] = {"3 fields · 20 sampled", "1 fields · 4 sampled", "0 fields · 0 sampled"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->by_class("container-name")->text_content(), names[i]);
        EXPECT_EQ(rows[i]->by_class("container-meta")->text_content(), metas[i]);
        EXPECT_EQ(rows[i]->by_class("chip"), nullptr) << "no key chosen: no chip";
    }
    EXPECT_EQ(open_flags(window), (std::vector<bool>{false, false, false}));
}

TEST(ContainerList, ExpandAllAndCollapseAll) {
    HeadlessHost host;
    auto& window = host.open(ContainerList({.schemas = three_schemas(), .key = std::nullopt}));
    window.click(window.by_text("Expand all"));
    EXPECT_EQ(open_flags(window), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(toggle_text(window), "Collapse all");
    window.click(window.by_text("Collapse all"));
    EXPECT_EQ(open_flags(window), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(toggle_text(window), "Expand all");
}

TEST(ContainerList, RowsOpenAndCloseOneByOne) {
    HeadlessHost host;
    auto& window = host.open(ContainerList({.schemas = three_schemas(), .key = std::nullopt}));
    // The two "orders" containers of different databases open and close independently.
    click_head(window, 2);
    EXPECT_EQ(open_flags(window), (std::vector<bool>{false, false, true}));
    click_head(window, 0);
    EXPECT_EQ(toggle_text(window), "Expand all");
    click_head(window, 1);
    EXPECT_EQ(open_flags(window), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(toggle_text(window), "Collapse all");
    click_head(window, 0);
    EXPECT_EQ(open_flags(window), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(toggle_text(window), "Expand all");
    window.click(window.by_text("Expand all"));
    EXPECT_EQ(open_flags(window), (std::vector<bool>{true, true, true}));
}

TEST(ContainerList, KeyChipsNameTheKeyFieldOfEachRow) {
    HeadlessHost host;
    auto& window = host.open(ContainerList({.schemas = three_schemas(), .key = order_key()}));
    const auto rows = rows_of(window);
    ASSERT_EQ(rows.size(), 3u);
    const char* chips[] = {"key: orderId", "key: id", "no key"};
    const char* kinds[] = {"ok", "ok", "muted"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DomNode* chip = rows[i]->by_class("chip");
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->text_content(), chips[i]);
        EXPECT_TRUE(chip->has_class(kinds[i])) << chip->to_markup();
    }
}

TEST(ContainerList, OpenRowShowsTheSchemaTable) {
    HeadlessHost host;
    auto& window = host.open(ContainerList({.schemas = three_schemas(), .key = order_key()}));
    click_head(window, 0);
    const DomNode* table = rows_of(window).at(0)->by_class("schema-table");
    ASSERT_NE(table, nullptr);
    std::vector<std::string> heads;
    for (const DomNode* th : table->all_by_tag("th")) heads.push_back(th->text_content());
    EXPECT_EQ(heads, (std::vector<std::string>{"field", "type(s)", "seen in", "distinct"}));

    const DomNode* body = table->by_tag("tbody");
    ASSERT_NE(body, nullptr);
    struct Row {
        const char* cells[4];
        const char* cls;
    };
    const Row expected[] = {{{"id", "string", "20/20", "20"}, ""},
                            {{"orderId", "string, null", "7/20", "5"}, "key-row"},
                            {{"total", "number", "3/20", "3"}, ""}};
    const auto rows = body->all_by_tag("tr");
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto cells = rows[r]->all_by_tag("td");
        ASSERT_EQ(cells.size(), 4u);
        for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(cells[c]->text_content(), expected[r].cells[c]);
        EXPECT_EQ(rows[r]->attribute("class"), std::optional<std::string>(expected[r].cls)) << rows[r]->to_markup();
    }
}

struct ListHostProps {
    ui::Signal<std::vector<ContainerSchema>> schemas{};
    bool operator==(const ListHostProps&) const = default;
};

ui::Node render_list_host(ui::Scope&, const ListHostProps& props) {
    return ContainerList({.schemas = props.schemas.read(), .key = std::nullopt});
}

constexpr ui::Component<ListHostProps> ListHost{"test::ListHost", &render_list_host};

TEST(ContainerList, RescanWithANewContainerKeepsOpenRowsButIsNoLongerAllOpen) {
    HeadlessHost host;
    ui::Signal<std::vector<ContainerSchema>> schemas(std::vector<ContainerSchema>{orders_schema()});
    auto& window = host.open(ListHost({.schemas = schemas}));
    window.click(window.by_text("Expand all"));
    EXPECT_EQ(toggle_text(window), "Collapse all");

    schemas.set(three_schemas());
    host.run_until_idle();
    EXPECT_EQ(open_flags(window), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(toggle_text(window), "Expand all");
}

}  // namespace
}  // namespace larkspur::screens::home

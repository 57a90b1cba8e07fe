// What a render of Home reaches: a selection renders the lanes whose blocks change and no
// other, and a theme switch or typing in the value box renders no lane, no trace view and no
// document panel again.
#include "platform/ui/render_count.hpp"
#include "screens/home/home_fixture.hpp"

#include <functional>

namespace larkspur::screens::home::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLaneRow = "larkspur::screens::trace_view::LaneRow";
constexpr const char* kTraceView = "larkspur::screens::trace_view::TraceView";
constexpr const char* kDocPanel = "larkspur::screens::home::DocPanel";
constexpr const char* kHome = "larkspur::screens::home::Home";

// Two more containers on the flows' path, with two documents of each flow: the trace has four
// lanes, two of them with two blocks.
void write_more_of_the_shop(const fs::path& data) {
    for (const char* container : {"shipments", "invoices"}) {
        Json documents = Json::array();
        for (int n = 1; n <= 6; ++n) {
            const std::string minute = "2024-01-17T10:1" + std::to_string(n) + ":";
            for (const char* second : {"00", "40"}) {
                documents.push_back(shop_document(std::string(container) + "-" + std::to_string(n) + "-" + second,
                                                  flow(n), minute + second + "Z", "ok"));
            }
        }
        account::write_container(data, "shop", container, documents, 1);
    }
}

const DomNode* block_of(const HeadlessWindow& window, std::size_t lane, std::size_t block) {
    const auto lanes = window.all_by_class("lane");
    if (lane >= lanes.size()) throw std::logic_error("no such lane");
    const auto blocks = lanes[lane]->all_by_class("block");
    if (block >= blocks.size()) throw std::logic_error("no such block");
    return blocks[block];
}

TEST_F(HomeScreen, ARenderOfHomeRendersOnlyTheLanesWhoseBlocksChange) {
    write_more_of_the_shop(m_data);
    start_gateway();
    HeadlessWindow& window = open();
    m_host.run_until_idle();
    follow(window, flow(3));
    m_host.run_until_idle();
    ASSERT_EQ(window.all_by_class("lane").size(), 4u) << window.body().to_markup();

    const struct {
        const char* step;
        std::function<void(HeadlessWindow&)> act;
        std::uint64_t lanes;        // lane rows rendered
        std::uint64_t trace_views;  // renders of the trace view
        std::uint64_t doc_panels;   // renders of the document panel
    } steps[] = {
        {"a block selected", [](HeadlessWindow& w) { w.click(block_of(w, 0, 0)); }, 1, 1, 1},
        {"a block of another lane selected", [](HeadlessWindow& w) { w.click(block_of(w, 3, 1)); }, 2, 1, 1},
        {"a block of the same lane selected", [](HeadlessWindow& w) { w.click(block_of(w, 3, 0)); }, 1, 1, 1},
        {"the theme switched", [](HeadlessWindow& w) { w.click(w.by_class("btn-theme")); }, 0, 0, 0},
        {"the theme switched back", [](HeadlessWindow& w) { w.click(w.by_class("btn-theme")); }, 0, 0, 0},
        {"a short text typed", [](HeadlessWindow& w) { w.input(follow_input(w), "fl"); }, 0, 0, 0},
        {"a text typed that is searched for, and its suggestions",
         [this](HeadlessWindow& w) {
             w.input(follow_input(w), "3f2a9c1e");
             EXPECT_NE(w.by_text("searching…"), nullptr);
             m_host.advance(350ms);
             EXPECT_EQ(w.by_text("searching…"), nullptr);
             EXPECT_NE(w.by_class("suggest-list"), nullptr);
         },
         0, 0, 0},
        {"the selected block clicked again", [](HeadlessWindow& w) { w.click(block_of(w, 3, 0)); }, 1, 1, 0},
        {"a block selected again", [](HeadlessWindow& w) { w.click(block_of(w, 1, 0)); }, 1, 1, 1},
        {"the document panel closed", [](HeadlessWindow& w) { w.click(w.by_text("✕")); }, 1, 1, 0},
    };
    for (const auto& step : steps) {
        platform::ui::RenderCount renders;
        step.act(window);
        EXPECT_GE(renders.of(kHome), 1u) << step.step;
        EXPECT_EQ(renders.of(kLaneRow), step.lanes) << step.step;
        EXPECT_EQ(renders.of(kTraceView), step.trace_views) << step.step;
        EXPECT_EQ(renders.of(kDocPanel), step.doc_panels) << step.step;
    }
    EXPECT_EQ(window.all_by_class("selected").size(), 0u);
    EXPECT_EQ(window.by_class("doc-panel"), nullptr);
}

}  // namespace
}  // namespace larkspur::screens::home::testing

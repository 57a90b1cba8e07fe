// The Home screen showing a trace of 20 containers × 200 documents of about 2 KB, followed from
// our gateway in this process: the UI thread's part of a click on a block (the selection moved
// from one lane to another, or set and cleared), of a theme switch and of a keystroke in the
// value box, each through Home's own layout, as the window would run it. Counters: the lane
// rows rendered and the bytes of edits the page receives, per step.
#include "platform/ui/headless/dom.hpp"
#include "platform/ui/headless/manual_executor.hpp"
#include "platform/ui/render_count.hpp"
#include "platform/ui/ui.hpp"
#include "screens/home/home.hpp"
#include "test_support/stub_az.hpp"
#include "test_support/temp_folder.hpp"
#include "test_support/temp_home.hpp"
#include "test_support/test_gateway.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace account = larkspur::test_support;
namespace ui = larkspur::platform::ui;
using larkspur::platform::json::Json;
using larkspur::screens::home::Home;
using namespace std::chrono_literals;

constexpr int kContainers = 20;
constexpr int kDocuments = 200;
constexpr const char* kFlow = "flow-0001";
constexpr const char* kLaneRow = "larkspur::screens::trace_view::LaneRow";

// Container `container`'s documents: `kDocuments` of the followed flow, then one of each of 50
// other flows, so that the analysis finds the key across the containers.
Json container_documents(int container) {
    Json details = Json::object();
    for (int i = 0; i < 12; ++i) details["detail" + std::to_string(i)] = std::string(120, static_cast<char>('a' + i));
    const auto document = [&](const std::string& flow, int index, int second) {
        return Json{{"id", "doc-" + std::to_string(container) + "-" + flow + "-" + std::to_string(index)},
                    {"pk", "p"},
                    {"correlationId", flow},
                    {"step", fmt::format("c{:02}.step-{}", container + 1, index % 7)},
                    {"createdAt", fmt::format("2024-05-01T{:02}:{:02}:{:02}.{}Z", 10 + second / 3600, second / 60 % 60,
                                              second % 60, 100 + index % 900)},
                    {"amount", index * 1.25},
                    {"details", details},
                    {"_ts", 1714564800 + second}};
    };
    Json documents = Json::array();
    for (int index = 0; index < kDocuments; ++index)
        documents.push_back(document(kFlow, index, container * 7 + index * 13));
    for (int other = 2; other < 52; ++other) {
        documents.push_back(document("flow-00" + std::to_string(other), other, 30000 + container * 11 + other * 17));
    }
    return documents;
}

// A window host that counts the bytes of each batch and, while asked to, keeps the page the
// batches build, to find the elements to click in.
struct MirrorHost {
    ui::headless::Dom dom;
    bool mirror = true;
    std::size_t batch_bytes = 0;

    ui::WindowHost host() {
        return {.apply_edits =
                    [this](const ui::PageBatch& batch) {
                        batch_bytes = 0;
                        for (const ui::PagePart& part : batch) batch_bytes += part.text.size();
                        if (!mirror) return;
                        for (const ui::PagePart& part : batch) {
                            auto edits = ui::read_edit_stream(part.text);
                            if (edits) dom.apply(*edits);
                        }
                    },
                .open_window = [](ui::WindowConfig, ui::Node) {},
                .set_clipboard = [](const std::string&) { return true; },
                .set_title = [](const std::string&) {}};
    }
};

// Home on the account, with the flow followed and drawn; made once for every benchmark.
struct Screen {
    account::TempHome home{"home-bench-home"};
    account::StubAz az{account::StubAz::Start::SignedIn};
    account::TempFolder data{"home-bench-data"};
    std::unique_ptr<account::gateway::Gateway> gateway;
    ui::headless::ManualExecutor executor;
    MirrorHost page;
    ui::Signal<bool> light{false};
    std::unique_ptr<ui::Window> window;
    std::vector<std::vector<ui::NodeId>> blocks;  // per lane, in page order
    ui::NodeId theme = ui::kNoNode;
    ui::NodeId input = ui::kNoNode;

    Screen() {
        for (int container = 0; container < kContainers; ++container) {
            account::write_container(data.path(), "load", fmt::format("c{}", container + 1),
                                     container_documents(container));
        }
        gateway = account::start_test_gateway(data.path());
        const larkspur::services::local_store::CosmosAccount shown{.name = "load",
                                                                   .resourceGroup = "rg-load",
                                                                   .documentEndpoint = gateway->endpoint(),
                                                                   .subscription_id = "sub-1"};
        window = ui::mount_window(executor.executor(), page.host(),
                                  Home({.account = shown, .light_theme = light, .on_back = [] {}}));
        executor.run_until_idle();  // the scan
        input = found(".follow-panel input", page.dom.body().by_class("follow-panel")
                                                 ? page.dom.body().by_class("follow-panel")->by_tag("input")
                                                 : nullptr);
        window->dispatch({.node = input, .name = "input", .value = kFlow});
        executor.advance(350ms);  // the value's suggestions come and settle
        window->dispatch({.node = found(".btn-primary", page.dom.body().by_class("btn-primary")), .name = "click"});
        executor.run_until_idle();
        for (const ui::headless::DomNode* lane : page.dom.body().all_by_class("lane")) {
            std::vector<ui::NodeId>& ids = blocks.emplace_back();
            for (const ui::headless::DomNode* block : lane->all_by_class("block")) ids.push_back(block->id);
        }
        if (blocks.size() != kContainers || blocks[12].size() != kDocuments) {
            throw std::runtime_error("the followed trace is not " + std::to_string(kContainers) + " lanes of " +
                                     std::to_string(kDocuments) + " blocks");
        }
        theme = found(".btn-theme", page.dom.body().by_class("btn-theme"));
        page.mirror = false;  // the ids above stay; only classes and texts change from here on
    }

    static ui::NodeId found(const char* what, const ui::headless::DomNode* node) {
        if (node == nullptr) throw std::runtime_error(std::string("Home shows no ") + what);
        return node->id;
    }

    void click(ui::NodeId node) { window->dispatch({.node = node, .name = "click"}); }
    void type(const char* text) { window->dispatch({.node = input, .name = "input", .value = text}); }
};

std::unique_ptr<Screen> g_screen;

Screen& screen() {
    if (!g_screen) g_screen = std::make_unique<Screen>();
    return *g_screen;
}

void report(benchmark::State& state, const ui::RenderCount& renders, std::size_t bytes) {
    state.counters["lanes_rendered"] =
        benchmark::Counter(static_cast<double>(renders.of(kLaneRow)), benchmark::Counter::kAvgIterations);
    state.counters["stream_bytes"] = static_cast<double>(bytes);
}

// Each step moves the selection between a block of the fourth lane and one of the thirteenth:
// two block classes change, and the document panel shows the other document.
void BM_HomeSelectBlock(benchmark::State& state) {
    Screen& home = screen();
    const ui::NodeId first = home.blocks[3][50];
    const ui::NodeId second = home.blocks[12][120];
    home.click(first);
    ui::RenderCount renders;
    bool back = false;
    for (auto _ : state) {
        home.click(back ? first : second);
        back = !back;
    }
    report(state, renders, home.page.batch_bytes);
    home.click(back ? first : second);  // and nothing selected again
    home.click(back ? first : second);
}
BENCHMARK(BM_HomeSelectBlock)->Unit(benchmark::kMillisecond);

// Each step clicks the same block: selected, then cleared (the document panel opens and closes).
void BM_HomeSelectAndClear(benchmark::State& state) {
    Screen& home = screen();
    const ui::NodeId block = home.blocks[7][10];
    ui::RenderCount renders;
    bool selected = false;
    for (auto _ : state) {
        home.click(block);
        selected = !selected;
    }
    report(state, renders, home.page.batch_bytes);
    if (selected) home.click(block);
}
BENCHMARK(BM_HomeSelectAndClear)->Unit(benchmark::kMillisecond);

// Each step switches the theme: the button's text and title change; the page's colours are the
// page's own work, not measured here.
void BM_HomeThemeSwitch(benchmark::State& state) {
    Screen& home = screen();
    ui::RenderCount renders;
    for (auto _ : state) home.click(home.theme);
    report(state, renders, home.page.batch_bytes);
}
BENCHMARK(BM_HomeThemeSwitch)->Unit(benchmark::kMillisecond);

// Each step types into the value box, too short a text to be searched for: the suggestions are
// cleared, and Home renders again.
void BM_HomeKeystroke(benchmark::State& state) {
    Screen& home = screen();
    ui::RenderCount renders;
    bool longer = false;
    for (auto _ : state) {
        home.type(longer ? "flo" : "fl");
        longer = !longer;
    }
    report(state, renders, home.page.batch_bytes);
}
BENCHMARK(BM_HomeKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

// The screen goes before the program's static objects do (the gateway's certificates among them).
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_screen.reset();
    return 0;
}

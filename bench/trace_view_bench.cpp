// The trace view of 20 lanes of 200 documents of about 2 KB (also 5 x 50 and 40 x 500): the first
// render with its diff and the edit stream, beside the floor of writing the finished page's HTML,
// then the update after a block is selected. Counters give the bytes the page receives.
#include "platform/ui/headless/dom.hpp"
#include "platform/ui/headless/manual_executor.hpp"
#include "platform/ui/ui.hpp"
#include "screens/trace_view/lane_row.hpp"
#include "screens/trace_view/layout.hpp"
#include "screens/trace_view/trace_view.hpp"
#include "services/trace/regroup.hpp"
#include "services/trace/event.hpp"
#include "services/trace/order.hpp"

#include "bench/trace_documents.hpp"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace ui = larkspur::platform::ui;
using namespace larkspur::services::trace;
using larkspur::screens::trace_view::TraceView;
using larkspur::services::local_store::ErrorRule;

const ErrorRule kFailedRule{.field = "status", .display = "status", .value = "failed"};

constexpr int kLanes = 20;
constexpr int kDocumentsPerLane = 200;

struct TraceSize {
    int lanes = kLanes;
    int documents = kDocumentsPerLane;
};

TraceSize size_of(const benchmark::State& state) {
    return {static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
}

Json document(int lane, int index) { return larkspur::bench::trace_document(lane, index, lane * 7 + index * 3); }

TraceResult big_trace(TraceSize size = {}) {
    const TraceSetupChoice setup{
        .value = "flow-0001", .order_by = "createdat", .label = "step", .facts = {"status", "amount", "id"}};
    TraceResult result{.value = "flow-0001", .key_name = "CorrelationId"};
    for (int l = 0; l < size.lanes; ++l) {
        const std::string path = "db/container-" + std::to_string(l);
        Lane lane{.name = path, .field = "CorrelationId", .state = LaneState::Reached};
        for (int i = 0; i < size.documents; ++i) {
            lane.events.push_back(
                trace_event(document(l, i), setup, path, "CorrelationId", path + "#" + std::to_string(i)));
        }
        sort_events(lane.events);
        for (const TraceEvent& event : lane.events) {
            if (!event.time) continue;
            if (!result.time_range) result.time_range = TimeRange{*event.time, *event.time};
            result.time_range->t_min = std::min(result.time_range->t_min, *event.time);
            result.time_range->t_max = std::max(result.time_range->t_max, *event.time);
        }
        result.lanes.push_back(std::move(lane));
    }
    sort_lanes(result.lanes);
    result.total = size.lanes * size.documents;
    result.matches = {{"flow-0001", result.total}};
    return result;
}

// The same trace with every event's document left empty: what an update costs when handing
// over a document costs next to nothing.
TraceResult without_documents(TraceResult trace) {
    for (Lane& lane : trace.lanes) {
        for (TraceEvent& event : lane.events) event.doc = Json();
    }
    return trace;
}

// Stands in for the Home screen: keeps the trace and the selection, shares the trace with
// TraceView at each render, and toggles the selection when a block is clicked.
struct ScreenProps {
    std::shared_ptr<const TraceResult> trace;
    bool operator==(const ScreenProps&) const = default;
};

struct ScreenHandles {
    ui::Signal<std::optional<std::string>> selected;
    ui::Callback<std::string> on_select;
    ui::Callback<std::string> ignore;
};

ui::Node render_screen(ui::Scope& cx, const ScreenProps& props) {
    const ScreenHandles& handles = cx.use_hook([] {
        ui::Signal<std::optional<std::string>> selected(std::nullopt);
        return ScreenHandles{.selected = selected,
                             .on_select =
                                 [selected](std::string id) {
                                     if (selected.peek() == id) {
                                         selected.set(std::nullopt);
                                     } else {
                                         selected.set(id);
                                     }
                                 },
                             .ignore = [](std::string) {}};
    });
    return TraceView({.result = props.trace,
                      .rules = {kFailedRule},
                      .rows_field = "",
                      .rows_options = {{.value = "status", .text = "status"}, {.value = "step", .text = "step"}},
                      .selected = handles.selected.read(),
                      .on_rows = handles.ignore,
                      .on_select = handles.on_select,
                      .on_pick = handles.ignore});
}

constexpr ui::Component<ScreenProps> Screen{"bench::Screen", &render_screen};

// A window host that counts the bytes of every batch's edit streams, and keeps the ids of the
// block elements of the first batch, in page order (read back from the stream outside the
// timed part).
struct CountingHost {
    std::size_t batch_bytes = 0;
    std::size_t batch_edits = 0;
    std::vector<ui::NodeId> blocks;
    ui::EditBatch first;  // kept when asked for
    bool keep_first = false;
    bool read_first = false;

    ui::WindowHost host() {
        return {.apply_edits = [this](const ui::PageBatch& batch) {
            batch_bytes = 0;
            for (const ui::PagePart& part : batch) batch_bytes += part.text.size();
            if (!read_first && !keep_first) return;
            ui::EditBatch edits;
            for (const ui::PagePart& part : batch) {
                auto read = ui::read_edit_stream(part.text);
                if (read) edits.insert(edits.end(), read->begin(), read->end());
            }
            batch_edits = edits.size();
            read_first = false;
            if (keep_first) {
                first = edits;
                keep_first = false;
            }
            for (const ui::Edit& edit : edits) {
                const auto* created = std::get_if<ui::SetAttribute>(&edit);
                if (created && created->name == "class" &&
                    (created->value == "block" || created->value.starts_with("block "))) {
                    blocks.push_back(created->id);
                }
            }
        }};
    }
};

// The screen mounted in a window of its own, on the manual executor.
struct MountedScreen {
    explicit MountedScreen(TraceResult result = big_trace(), int documents_per_lane = kDocumentsPerLane)
        : trace(std::make_shared<const TraceResult>(std::move(result))), documents(documents_per_lane) {}

    std::shared_ptr<const TraceResult> trace;
    int documents;
    ui::headless::ManualExecutor executor;
    CountingHost counting;
    std::unique_ptr<ui::Window> window;

    void mount() { window = ui::mount_window(executor.executor(), counting.host(), Screen({.trace = trace})); }
    // Mounts and reads the blocks' ids back from the first stream.
    void mount_and_find_blocks() {
        counting.read_first = true;
        mount();
    }
    void click(ui::NodeId node) { window->dispatch({.node = node, .name = "click"}); }
    // A block by lane and place in the lane, counted from 0.
    ui::NodeId block(int lane, int index) const { return counting.blocks.at(lane * documents + index); }
};

void report(benchmark::State& state, std::size_t bytes) { state.counters["stream_bytes"] = static_cast<double>(bytes); }

void sizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"lanes", "documents"})->Args({5, 50})->Args({20, 200})->Args({40, 500});
}

void BM_TraceViewFirstRender(benchmark::State& state) {
    const TraceSize size = size_of(state);
    MountedScreen screen(big_trace(size), size.documents);
    for (auto _ : state) {
        screen.mount();
        state.PauseTiming();
        screen.window.reset();
        screen.counting.blocks.clear();
        state.ResumeTiming();
    }
    report(state, screen.counting.batch_bytes);
}
BENCHMARK(BM_TraceViewFirstRender)->Apply(sizes)->Unit(benchmark::kMillisecond);

void write_attribute(std::string& out, std::string_view name, std::string_view value) {
    ((out += ' ') += name) += "=\"";
    ui::escape_markup_into(out, value);
    out += '"';
}

void write_html(std::string& out, const ui::headless::DomNode& node) {
    if (node.is_text()) {
        ui::escape_markup_into(out, node.text);
        return;
    }
    out += '<';
    out += node.tag;
    for (const auto& [name, value] : node.attributes) write_attribute(out, name, value);
    out += '>';
    for (const ui::headless::DomNode* child : node.children) write_html(out, *child);
    out += "</";
    out += node.tag;
    out += '>';
}

// The page the first render builds, kept in `dom`.
void mount_first_page(MountedScreen& screen, ui::headless::Dom& dom) {
    screen.counting.keep_first = true;
    screen.mount();
    dom.apply(screen.counting.first);
}

void write_body_html(std::string& out, const ui::headless::Dom& dom) {
    for (const ui::headless::DomNode* child : dom.body().children) write_html(out, *child);
}

// The floor: the finished page (the DOM the first render builds) written out as HTML into one
// string, as a page set at once through innerHTML would be sent. Its size is the page's HTML.
void BM_PageHtmlFloor(benchmark::State& state) {
    const TraceSize size = size_of(state);
    MountedScreen screen(big_trace(size), size.documents);
    ui::headless::Dom dom;
    mount_first_page(screen, dom);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string html;
        html.reserve(bytes);
        write_body_html(html, dom);
        bytes = html.size();
        benchmark::DoNotOptimize(html);
    }
    state.counters["html_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PageHtmlFloor)->Apply(sizes)->Unit(benchmark::kMillisecond);

// The same page written by hand straight from the trace's layout: the panel's markup for the
// lanes laid out, each block's class from the error rules, every text escaped. What a view
// that wrote its HTML itself, with no tree and no diff, would cost; the layout is made before.
struct PageWriter {
    std::string& out;
    void open(std::string_view tag, std::string_view classes, std::string_view style = {},
              std::string_view title = {}) {
        (out += '<') += tag;
        attribute(" class=\"", classes);
        if (!style.empty()) attribute(" style=\"", style);
        if (!title.empty()) attribute(" title=\"", title);
        out += '>';
    }
    // `opening`: the space, the name, `="`, written in one go.
    void attribute(std::string_view opening, std::string_view value) {
        out += opening;
        ui::escape_markup_into(out, value);
        out += '"';
    }
    void close(std::string_view tag) { ((out += "</") += tag) += '>'; }
    void text(std::string_view raw) { ui::escape_markup_into(out, raw); }
    void leaf(std::string_view tag, std::string_view classes, std::string_view raw) {
        open(tag, classes);
        text(raw);
        close(tag);
    }
};

void write_page_from_layout(std::string& out, const TraceResult& result, const std::vector<ErrorRule>& rules,
                            const larkspur::screens::trace_view::TraceLayout& layout) {
    using larkspur::screens::trace_view::block_class;
    using larkspur::screens::trace_view::block_style;
    std::vector<std::vector<bool>> errored(result.lanes.size());
    std::uint64_t errors = 0;
    std::uint64_t reached = 0;
    for (std::size_t l = 0; l < result.lanes.size(); ++l) {
        if (result.lanes[l].state == LaneState::Reached) ++reached;
        for (const TraceEvent& event : result.lanes[l].events) {
            errored[l].push_back(matches_error_rule(event.doc, rules));
            errors += errored[l].back() ? 1 : 0;
        }
    }
    PageWriter page{out};
    page.open("div", "panel trace-panel");
    page.open("div", "panel-head");
    out += "<h3>";
    page.text(result.key_name + " = " + result.value);
    out += "</h3>";
    page.leaf("span", "chip ok", std::to_string(reached) + " reached");
    if (errors > 0) page.leaf("span", "chip bad", std::to_string(errors) + " errored");
    page.leaf("span", "chip muted", std::to_string(result.total) + " documents");
    out += R"(<div class="spacer"></div><label class="rows-pick">rows:<select><option>containers</option>)"
           R"(<option>status</option><option>step</option></select></label></div>)";
    page.open("div", "trace-scroll");
    page.open("div", "trace-track", larkspur::screens::trace_view::track_style(layout.track_width));
    page.open("div", "trace-axis");
    for (const auto& tick : layout.ticks) {
        page.open("div", "tick", larkspur::screens::trace_view::tick_style(tick.x));
        page.text(tick.label);
        page.close("div");
    }
    page.close("div");
    const std::optional<std::int64_t> ref_time =
        result.time_range ? std::optional(result.time_range->t_min) : std::nullopt;
    for (const auto& laid_out : layout.lanes) {
        const Lane& lane = result.lanes[laid_out.lane];
        page.open("div", "lane reached");
        page.open("div", "lane-head");
        page.leaf("span", "lane-name", lane.name);
        if (lane.field) page.leaf("span", "lane-field", *lane.field);
        if (auto gap = larkspur::screens::trace_view::lane_gap(lane, ref_time)) page.leaf("span", "lane-gap", *gap);
        page.close("div");
        page.open("div", "lane-body");
        const bool stretched = laid_out.blocks.size() > larkspur::screens::trace_view::kBlocksPerStretch;
        for (std::size_t at = 0; at < laid_out.blocks.size(); ++at) {
            if (stretched && at % larkspur::screens::trace_view::kBlocksPerStretch == 0) {
                if (at > 0) page.close("div");
                page.open("div", "lane-stretch");
            }
            const auto& placed = laid_out.blocks[at];
            const TraceEvent& event = lane.events[placed.event];
            page.open("div", block_class(event, errored[laid_out.lane][placed.event], std::nullopt),
                      block_style(placed.x), event.label);
            page.leaf("div", "block-label", event.label);
            if (!event.time_text.empty()) page.leaf("div", "block-time", event.time_text);
            for (const Fact& fact : event.facts) {
                page.open("div", "block-fact");
                page.leaf("span", "fact-name", fact.name);
                page.leaf("span", "fact-value", fact.value);
                page.close("div");
            }
            page.close("div");
        }
        if (stretched) page.close("div");
        page.close("div");
        page.close("div");
    }
    page.close("div");
    page.close("div");
    page.close("div");
}

// The floor the first render is held to: the page written straight from the layout. Checked
// once against the page the first render builds, so that both write the same page.
void BM_PageHtmlFromLayout(benchmark::State& state) {
    const TraceSize size = size_of(state);
    MountedScreen screen(big_trace(size), size.documents);
    ui::headless::Dom dom;
    mount_first_page(screen, dom);
    std::string built;
    write_body_html(built, dom);
    const std::vector<ErrorRule> rules = {kFailedRule};
    const larkspur::screens::trace_view::TraceLayout layout = larkspur::screens::trace_view::lay_out(*screen.trace);
    std::string check;
    write_page_from_layout(check, *screen.trace, rules, layout);
    if (check != built) {
        state.SkipWithError("the page written from the layout differs from the one the first render builds");
        return;
    }
    for (auto _ : state) {
        std::string html;
        html.reserve(check.size());
        write_page_from_layout(html, *screen.trace, rules, layout);
        benchmark::DoNotOptimize(html);
    }
    state.counters["html_bytes"] = static_cast<double>(check.size());
}
BENCHMARK(BM_PageHtmlFromLayout)->Apply(sizes)->Unit(benchmark::kMillisecond);

// Each step moves the selection between a block of the fourth lane and one of the thirteenth:
// two block classes change.
void select_blocks(benchmark::State& state, TraceResult trace) {
    MountedScreen screen(std::move(trace));
    screen.mount_and_find_blocks();
    const ui::NodeId first = screen.block(3, 50);
    const ui::NodeId second = screen.block(12, 120);
    screen.click(first);
    bool back = false;
    for (auto _ : state) {
        screen.click(back ? first : second);
        back = !back;
    }
    report(state, screen.counting.batch_bytes);
}

void BM_TraceViewSelectBlock(benchmark::State& state) { select_blocks(state, big_trace()); }
BENCHMARK(BM_TraceViewSelectBlock)->Unit(benchmark::kMillisecond);

// The same steps on the trace without documents: the floor that cheaper documents could reach.
void BM_TraceViewSelectBlockWithoutDocuments(benchmark::State& state) {
    select_blocks(state, without_documents(big_trace()));
}
BENCHMARK(BM_TraceViewSelectBlockWithoutDocuments)->Unit(benchmark::kMillisecond);

// The first selection, with nothing selected before: one block class changes. Each step
// selects the block and clears the selection again; only the selecting half is timed.
void BM_TraceViewFirstSelection(benchmark::State& state) {
    MountedScreen screen;
    screen.mount_and_find_blocks();
    const ui::NodeId block = screen.block(7, 10);
    std::size_t bytes = 0;
    for (auto _ : state) {
        screen.click(block);
        state.PauseTiming();
        bytes = screen.counting.batch_bytes;
        screen.click(block);
        state.ResumeTiming();
    }
    report(state, bytes);
}
BENCHMARK(BM_TraceViewFirstSelection)->Unit(benchmark::kMillisecond);

// For scale: one copy of the whole trace, with and without the documents inside the events
// (what handing the view its trace cost before the view shared it).
void BM_TraceCopy(benchmark::State& state) {
    const TraceResult trace = state.range(0) == 1 ? big_trace() : without_documents(big_trace());
    for (auto _ : state) {
        TraceResult copy = trace;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_TraceCopy)->ArgName("documents")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// For scale: comparing the trace with an equal copy of it, as the props comparison of the view
// does when it is handed an equal trace that is not the one it holds.
void BM_TraceCompare(benchmark::State& state) {
    const TraceResult trace = state.range(0) == 1 ? big_trace() : without_documents(big_trace());
    const TraceResult copy = trace;
    for (auto _ : state) {
        bool same = trace == copy;
        benchmark::DoNotOptimize(same);
    }
}
BENCHMARK(BM_TraceCompare)->ArgName("documents")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

// Each iteration mounts a window of its own and frees it again. By default glibc hands the
// freed heap back to the system (and maps large buffers afresh), so every iteration would
// page-fault its whole tree in again: that measures the heap's trimming, not the render, and
// it comes and goes with where the last allocations happen to lie. The program's windows keep
// their nodes' memory from one render to the next. The same settings are glibc's tunables
// glibc.malloc.trim_threshold and glibc.malloc.mmap_threshold, for builds without them.
int main(int argc, char** argv) {
    constexpr int kNever = 1 << 30;
    mallopt(M_TRIM_THRESHOLD, kNever);
    mallopt(M_MMAP_THRESHOLD, kNever);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

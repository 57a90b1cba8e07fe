// The document panel: the selected event's head, its document as pretty JSON, the copy button
// with its short-lived "copied" state, and the line and byte counts.
#include "screens/home/doc_panel.hpp"

#include "platform/json/json.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace larkspur::screens::home {
namespace {

// How long the copy button reads "copied" after a successful copy.
constexpr std::chrono::milliseconds kCopiedShownFor{1400};

// Our writer renders every JSON value; only a pretty text beyond this size is not shown (a
// small document nested deep grows by two spaces per level on every line).
constexpr std::size_t kMaxDocumentText = std::size_t{16} << 20;
constexpr const char* kDocumentTooLong = "could not render document: its text is longer than 16 MiB";

// A document of megabytes (a payload in one member) would be laid out whole, one long line
// wrapped thousands of times, before the page answers again. Beyond this size its text goes into
// pieces of about kPieceBytes, each ending at a line's end when one is near, which the page lays
// out only once scrolled to; the text, the counts and the copy stay the document's.
constexpr std::size_t kPieceBytes = std::size_t{16} << 10;
constexpr std::size_t kPiecedFrom = 4 * kPieceBytes;

ui::Node document_text(const std::string& document) {
    if (document.size() <= kPiecedFrom) return ui::pre().cls("doc-json")(document);
    std::vector<ui::Node> pieces;
    pieces.reserve(document.size() / kPieceBytes + 1);
    for (std::size_t at = 0; at < document.size();) {
        std::size_t end = std::min(document.size(), at + kPieceBytes);
        if (end < document.size()) {
            const std::size_t line_end = std::string_view(document).substr(at, end - at).rfind('\n');
            if (line_end != std::string_view::npos) {
                end = at + line_end + 1;
            } else {
                // Never inside a character: back over UTF-8 continuation bytes.
                while (end > at + 1 && (static_cast<unsigned char>(document[end]) & 0xC0) == 0x80) --end;
            }
        }
        pieces.push_back(ui::div().cls("doc-piece")(document.substr(at, end - at)));
        at = end;
    }
    return ui::pre().cls("doc-json")(std::move(pieces));
}

// Every successful copy starts one of these; none cancels another, so the earliest one to
// finish turns the button back.
ui::Task copied_flag_reset_task(ui::Signal<bool> copied) {
    co_await ui::sleep(kCopiedShownFor);
    copied.set(false);
}

// Line breaks, plus one for a last line without its own; 0 for an empty text.
std::size_t line_count(std::string_view text) {
    if (text.empty()) return 0;
    const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    return text.back() == '\n' ? breaks : breaks + 1;
}

}  // namespace

ui::Node render_doc_panel(ui::Scope& cx, const DocPanelProps& props) {
    auto copied = cx.use_signal(false);

    std::string document =
        platform::json::write_pretty_within(props.event.doc, kMaxDocumentText).value_or(kDocumentTooLong);
    const bool is_copied = copied.read();
    std::string foot = fmt::format("{} lines \u00b7 {} bytes", line_count(document), document.size());

    return ui::aside().cls("doc-panel")(
        ui::div().cls("doc-head")(
            ui::div().style("min-width:0;")(ui::h3()(props.event.label), ui::span().cls("doc-source")(props.source)),
            ui::button().cls("btn").on_click([on_close = props.on_close] { on_close(); })("\u2715")),
        props.event.time_text.empty() ? ui::nothing() : ui::Node(ui::p().cls("meta")(props.event.time_text)),
        ui::div().cls("doc-body")(document_text(document), ui::button()
                                                               .cls(is_copied ? "doc-copy done" : "doc-copy")
                                                               .title("Copy the document as JSON")
                                                               .on_click([&cx, copied, document] {
                                                                   if (!cx.window().set_clipboard(document)) return;
                                                                   copied.set(true);
                                                                   cx.spawn(copied_flag_reset_task(copied));
                                                               })(is_copied ? "copied" : "copy")),
        ui::p().cls("meta doc-foot")(std::move(foot)));
}

}  // namespace larkspur::screens::home

// The compiled-in style sheet: the file's exact bytes, CRLF line ends, every class family the
// screens use, and both themes over the same custom properties.
#include "assets/style.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace larkspur::assets {
namespace {

std::string read_sheet_file() {
    std::ifstream in(LARKSPUR_SOURCE_DIR "/assets/style/larkspur.css", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// True when `selector` (e.g. ".chip.warn") occurs as a whole selector part: not as the start
// of a longer class name such as ".chip.warning".
bool has_selector(std::string_view sheet, std::string_view selector) {
    for (auto at = sheet.find(selector); at != std::string_view::npos; at = sheet.find(selector, at + 1)) {
        const auto end = at + selector.size();
        if (end == sheet.size() || !is_name_char(sheet[end])) return true;
    }
    return false;
}

// The declarations of the first rule whose selector is exactly `selector`.
std::string_view rule_body(std::string_view sheet, std::string_view selector) {
    const auto head = std::string(selector) + " {";
    const auto start = sheet.find(head);
    if (start == std::string_view::npos) return {};
    const auto open = start + head.size();
    return sheet.substr(open, sheet.find('}', open) - open);
}

TEST(StyleSheet, IsTheFileByteForByte) {
    const auto file = read_sheet_file();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(kStyleSheet, file);
    EXPECT_EQ(kStyleSheet.data()[kStyleSheet.size()], '\0');
}

TEST(StyleSheet, UsesCrlfLineEndsOnly) {
    ASSERT_TRUE(kStyleSheet.ends_with("\r\n"));
    for (std::size_t i = 0; i < kStyleSheet.size(); ++i) {
        if (kStyleSheet[i] == '\n') {
            ASSERT_TRUE(i > 0 && kStyleSheet[i - 1] == '\r') << "bare LF at " << i;
        }
        if (kStyleSheet[i] == '\r') {
            ASSERT_TRUE(i + 1 < kStyleSheet.size() && kStyleSheet[i + 1] == '\n') << "bare CR at " << i;
        }
    }
}

TEST(StyleSheet, BothThemesSetEveryCustomProperty) {
    struct Property {
        std::string_view name, dark, light;
    };
    constexpr Property kProperties[] = {
        {"--bg0", "#1a1410", "#fffbf5"},     {"--bg1", "#241c15", "#f7eee1"},    {"--bg2", "#33281e", "#efe3d2"},
        {"--bg3", "#2b2119", "#e6d8c4"},     {"--border", "#4a3d2f", "#d8c7ae"}, {"--border2", "#33281e", "#efe3d2"},
        {"--text1", "#f5e6d3", "#4a3826"},   {"--text2", "#b8a894", "#6d5842"},  {"--text3", "#8b7d70", "#9a8672"},
        {"--green", "#6fce7c", "#3f7a2f"},   {"--red", "#ff7d7d", "#c04040"},    {"--blue", "#ffa726", "#a35a00"},
        {"--blue-bg", "#b06f00", "#8f4f00"}, {"--yellow", "#f0b960", "#8a6510"},
    };
    const auto dark = rule_body(kStyleSheet, ":root");
    const auto light = rule_body(kStyleSheet, "body.light");
    ASSERT_FALSE(dark.empty());
    ASSERT_FALSE(light.empty());
    for (const auto& p : kProperties) {
        EXPECT_NE(dark.find(std::string(p.name) + ": " + std::string(p.dark) + ";"), std::string_view::npos) << p.name;
        EXPECT_NE(light.find(std::string(p.name) + ": " + std::string(p.light) + ";"), std::string_view::npos)
            << p.name;
    }
}

TEST(StyleSheet, CoversEveryClassTheScreensUse) {
    // clang-format off
  constexpr std::string_view kSelectors[] = {
      // shared controls
      ".btn", ".btn-primary", ".btn-small", ".btn-open", ".btn-back", ".btn-theme", ".dot",
      ".dot.ok", ".dot.error", ".dot.pulse", ".chip", ".chip.ok", ".chip.warn", ".chip.bad",
      ".chip.muted", ".panel", ".meta", ".panel-head", ".spacer",
      // welcome screen
      ".welcome", ".welcome-card", ".subtitle", ".welcome-box", ".welcome-pick", ".az-status",
      ".az-form", ".az-field", ".az-loading", ".az-hint", ".az-error", ".az-form-actions",
      ".profile-section", ".profile-item", ".profile-main", ".profile-label", ".profile-sub",
      ".profile-actions", ".skipped-list", ".skipped-row", ".skipped-name", ".skipped-why",
      // home screen frame
      ".app-shell", ".screen-split", ".main-screen", ".topbar", ".account-tag", ".scan-state",
      ".scan-state.stale", ".topbar-tabs", ".topbar-group", ".topbar-tab", ".topbar-tab.active",
      // containers and schemas
      ".container-list", ".container-row", ".container-row.open", ".container-head", ".caret",
      ".container-name", ".container-meta", ".schema-table", ".key-row",
      // trace setup
      ".key-panel", ".role-grid", ".evidence", ".key-summary", ".rows-pick",
      // follow panel and trace view
      ".follow-panel", ".follow-row", ".suggest-list", ".suggest-row", ".suggest-empty",
      ".recent-row", ".recent-label", ".recent-chip", ".recent-clear", ".trace-panel",
      ".match-list", ".match-row", ".match-value", ".match-count", ".trace-scroll",
      ".trace-track", ".trace-axis", ".tick", ".lane", ".lane.awaiting", ".lane.failed",
      ".lane-head", ".lane-name", ".lane-field", ".lane-gap", ".lane-body", ".lane-stretch",
      ".lane-note", ".lane-note.error", ".block", ".block.selected", ".block.errored",
      ".block.errored.selected", ".block-label", ".block-time", ".block-fact", ".fact-name",
      ".fact-value", ".off-path",
      // error rules
      ".rule-list", ".rule-chip", ".rule-drop", ".rule-form", ".field-filter", ".field-list",
      ".field-option", ".field-option.on", ".field-option-name", ".field-option-note",
      ".field-empty", ".rule-observed", ".value-chip",
      // document panel
      ".doc-panel", ".doc-head", ".doc-source", ".doc-body", ".doc-json", ".doc-copy",
      ".doc-copy.done", ".doc-foot",
      // update banner
      ".update-banner", ".update-banner-text", ".update-banner-link", ".update-banner-dismiss",
  };
    // clang-format on

    for (const auto selector : kSelectors) EXPECT_TRUE(has_selector(kStyleSheet, selector)) << selector;
    EXPECT_TRUE(has_selector(kStyleSheet, "@keyframes pulse"));
}

// No lane or block is skipped by content-visibility: one skipped until scrolled to is drawn a
// moment after it came on screen, blank meanwhile, and changes the scroll extents as it comes.
// (Blocks far from the view are left out by the trace view's page script instead, whose marks
// follow the scroll before its frame is drawn.)
TEST(StyleSheet, LanesAndBlocksOffScreenAreLaidOutAsTheRest) {
    for (const auto selector : {".lane", ".lane-head", ".lane-body", ".block", ".trace-track", ".trace-scroll"}) {
        const auto body = rule_body(kStyleSheet, selector);
        EXPECT_EQ(body.find("contain"), std::string_view::npos) << selector << ": " << body;
    }
    // Only the pieces of a very large document in the document panel are skipped until shown.
    const auto piece = rule_body(kStyleSheet, ".doc-piece");
    EXPECT_NE(piece.find("content-visibility:"), std::string_view::npos);
    const auto first = kStyleSheet.find("content-visibility:");
    EXPECT_EQ(kStyleSheet.find("content-visibility:", first + 1), std::string_view::npos);
    EXPECT_EQ(kStyleSheet.find("contain-intrinsic", kStyleSheet.find("contain-intrinsic") + 1), std::string_view::npos);
}

TEST(StyleSheet, LoadsNothingFromOutside) {
    constexpr std::string_view kBanned[] = {"@import", "@font-face", "@media", "url(http", "url('http", "url(\"http"};
    for (const auto banned : kBanned) {
        EXPECT_EQ(kStyleSheet.find(banned), std::string_view::npos) << banned;
    }
    EXPECT_EQ(kStyleSheet.find("@keyframes"), kStyleSheet.rfind("@keyframes")) << "one animation";
}

}  // namespace
}  // namespace larkspur::assets

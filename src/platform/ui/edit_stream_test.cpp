// The edit stream: what the writer puts in it, what it reads back as, and streams refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <variant>

#include "platform/ui/edit_stream.hpp"
#include "platform/ui/edit_stream_shapes.hpp"
#include "test_support/random_tree.hpp"
#include "test_support/temp_folder.hpp"

namespace larkspur::platform::ui {
namespace {

using test_support::random_edits;
using test_support::random_trees;
using test_support::RandomNode;
using test_support::write_random;

// The writer's comparison of short texts reads them a word at a time from each end: every
// length up to past its longest word, with one byte changed at each place in turn, and a length
// that differs.
TEST(EditStream, TextsCompareEqualOnlyWhenEveryByteIs) {
    for (std::size_t size = 0; size <= 20; ++size) {
        const std::string text = std::string("abcdefghijklmnopqrstu").substr(0, size);
        const std::string copy = text;  // elsewhere in memory
        EXPECT_TRUE(same_text(text, copy)) << size;
        EXPECT_FALSE(same_text(text, text + "x")) << size;
        for (std::size_t at = 0; at < size; ++at) {
            std::string other = text;
            other[at] = static_cast<char>(other[at] ^ 0x20);
            EXPECT_FALSE(same_text(text, other)) << size << " at " << at;
        }
    }
}

TEST(EditStream, RepeatedTextsAreSentOnceAndIdsCountedByThePage) {
    EditStreamWriter writer(2);
    writer.place(kBodyNode, kNoNode);
    EXPECT_EQ(writer.element("div", {{"class", "row"}}), 2u);
    EXPECT_EQ(writer.text("x"), 3u);
    writer.close();
    EXPECT_EQ(writer.element("div", {{"class", "row"}, {"title", "row"}}), 4u);
    writer.listen("click");
    writer.close();
    writer.close();
    EXPECT_EQ(writer.take(), R"([2,5,1,0,1,"div",1,"class","row",2,"x",0,1,0,2,1,2,"title","row",3,"click",0,0])");

    // The next stream starts a table of its own, and goes on counting ids.
    writer.set_attribute(3, "class", "row");
    EXPECT_EQ(writer.take(), R"([5,6,3,"class","row"])");
    EXPECT_TRUE(writer.empty());
    EXPECT_EQ(writer.take(), "");
}

TEST(EditStream, ReadsBackAsEditsInPageOrder) {
    EditStreamWriter writer(10);
    writer.set_attribute(4, "class", "a b");
    writer.place(4, 7);
    writer.element("select", {{"class", "a b"}, {"style", "left:1px;"}});
    writer.listen("change");
    writer.element("option", {});
    writer.text("<b>one</b>");
    writer.close();
    writer.property("value", std::string("one"));
    writer.close();
    writer.text("");
    writer.close();
    writer.remove_attribute(4, "title");
    writer.set_text(5, "two");
    writer.set_property(6, "disabled", true);
    writer.listen_on(6, "input");
    writer.remove(7);
    const auto read = read_edit_stream(writer.take());
    ASSERT_TRUE(read.has_value()) << read.error();
    const EditBatch expected{
        SetAttribute{4, "class", "a b"},
        CreateElement{10, "select"},
        SetAttribute{10, "class", "a b"},
        SetAttribute{10, "style", "left:1px;"},
        Listen{10, "change"},
        CreateElement{11, "option"},
        CreateText{12, "<b>one</b>"},
        Insert{11, 12, kNoNode},
        Insert{10, 11, kNoNode},
        SetProperty{10, "value", std::string("one")},
        Insert{4, 10, 7},
        CreateText{13, ""},
        Insert{4, 13, 7},
        RemoveAttribute{4, "title"},
        SetText{5, "two"},
        SetProperty{6, "disabled", true},
        Listen{6, "input"},
        Remove{7},
    };
    EXPECT_EQ(*read, expected);
}

TEST(EditStream, TextsKeepEveryCharacterAndInvalidUtf8IsReplaced) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"quote \" backslash \\ slash /", "quote \" backslash \\ slash /"},
        {"lines\n\r\ttab \x01\x1f", "lines\n\r\ttab \x01\x1f"},
        {"\xC3\xA9 \xE2\x80\xA8 \xF0\x9D\x84\x9E", "\xC3\xA9 \xE2\x80\xA8 \xF0\x9D\x84\x9E"},
        {"a\xff"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        // Past eight bytes, where plain runs are skipped eight at a time.
        {"plain ascii, twenty-eight~", "plain ascii, twenty-eight~"},
        {"12345678\"9", "12345678\"9"},
        {"1234567\xC3\xA9 across eight", "1234567\xC3\xA9 across eight"},
        {"abcdefg\xff", "abcdefg\xEF\xBF\xBD"},
        {"abcdefghijklmno\x1f", "abcdefghijklmno\x1f"},
    };
    for (const auto& [given, shown] : cases) {
        EditStreamWriter writer(2);
        writer.set_text(3, given);
        const auto read = read_edit_stream(writer.take());
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(*read, (EditBatch{SetText{3, shown}})) << given;
    }
}

TEST(EditStream, RefusesStreamsThatAreNotWellFormed) {
    for (const char* stream : {
             "", "{}", "[]", R"(["2"])",
             "[2,1,0]",                    // a table number before any text
             R"([2,5,1,0,1,"div",0])",     // the place is not closed
             "[2,0]",                      // nothing open to close
             R"([2,2,"x"])",               // a text created outside a place
             "[2,3,0]",                    // listen without an open element
             "[2,99]",                     // unknown op
             R"([2,5,1,0,13,0,0])",        // an instance of a shape not defined
             R"([2,5,1,0,2,"x",12,0,0])",  // a shape defined after a text
             // a shape whose listeners are not its model's
             R"([2,5,1,0,1,"div",0,2,"x",0,12,1,0,0,0])",
             "[2,6,3]",  // operands missing
         }) {
        EXPECT_FALSE(read_edit_stream(stream).has_value()) << stream;
    }
}

// Writes `rows` like rows: a div with a style, a click listener, a label and two facts.
void write_rows(EditStreamWriter& writer, int rows) {
    writer.place(kBodyNode, kNoNode);
    for (int row = 0; row < rows; ++row) {
        writer.element("div", {{"class", "block"}, {"style", "left:" + std::to_string(row) + "px;"}});
        writer.listen("click");
        writer.element("div", {{"class", "label"}});
        writer.text("row " + std::to_string(row));
        writer.close();
        for (const char* fact : {"status", "amount"}) {
            writer.element("div", {{"class", "fact"}});
            writer.element("span", {});
            writer.text(fact);
            writer.close();
            writer.element("span", {});
            writer.text(row % 2 == 0 ? "even" : "odd");
            writer.close();
            writer.close();
        }
        writer.close();
    }
    writer.close();
}

// The edits write_rows stands for, each node made and put in its place.
EditBatch row_edits(NodeId first, int rows) {
    EditBatch edits;
    NodeId id = first;
    const auto element = [&](const char* tag, std::vector<Attribute> attributes) {
        const NodeId made = id++;
        edits.push_back(CreateElement{made, tag});
        for (auto& [name, value] : attributes) edits.push_back(SetAttribute{made, std::string(name), value});
        return made;
    };
    const auto text = [&](NodeId parent, std::string content) {
        edits.push_back(CreateText{id, std::move(content)});
        edits.push_back(Insert{parent, id++, kNoNode});
    };
    for (int row = 0; row < rows; ++row) {
        const NodeId block = element("div", {{"class", "block"}, {"style", "left:" + std::to_string(row) + "px;"}});
        edits.push_back(Listen{block, "click"});
        const NodeId label = element("div", {{"class", "label"}});
        text(label, "row " + std::to_string(row));
        edits.push_back(Insert{block, label, kNoNode});
        for (const char* fact : {"status", "amount"}) {
            const NodeId row_fact = element("div", {{"class", "fact"}});
            for (const std::string& part : {std::string(fact), std::string(row % 2 == 0 ? "even" : "odd")}) {
                const NodeId span = element("span", {});
                text(span, part);
                edits.push_back(Insert{row_fact, span, kNoNode});
            }
            edits.push_back(Insert{block, row_fact, kNoNode});
        }
        edits.push_back(Insert{kBodyNode, block, kNoNode});
    }
    return edits;
}

TEST(EditStream, LikeElementsAreClonesOfTheSecondWithTheirOwnValues) {
    EditStreamWriter writer(2);
    write_rows(writer, 4);
    const std::string stream = writer.take();
    // Row 0 is written out, its second fact defines the fact shape (12: no listeners) and
    // row 1's facts are its instances (13, shape 0: the fact's name as in the model, 0, and
    // its value); row 1 defines the row shape (its listener: node 0, "click"), and rows 2 and
    // 3 are its instances with their style, label and facts, 0 where the model's value holds.
    EXPECT_NE(stream.find(R"(,12,0,0,)"), std::string::npos) << stream;
    EXPECT_NE(stream.find(R"(,13,0,"status","odd",13,0,0,"odd",0,12,1,0,4,)"), std::string::npos) << stream;
    EXPECT_NE(stream.find(R"(,13,1,"left:2px;","row 2",0,"even",0,"even",13,1,"left:3px;","row 3",0,0,0,0,0])"),
              std::string::npos)
        << stream;
    const auto read = read_edit_stream(stream);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, row_edits(2, 4));

    // Shapes belong to one stream; ids go on counting through the instances.
    write_rows(writer, 3);
    const auto again = read_edit_stream(writer.take());
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, row_edits(2 + 4 * 13, 3));
}

// The ids of the nodes the reader makes, in creation order.
std::vector<NodeId> created_ids(const EditBatch& edits) {
    std::vector<NodeId> ids;
    for (const Edit& edit : edits) {
        if (const auto* element = std::get_if<CreateElement>(&edit)) ids.push_back(element->id);
        if (const auto* text = std::get_if<CreateText>(&edit)) ids.push_back(text->id);
    }
    return ids;
}

// A row of 70 like items, three times over: the items are shapes, the rows (281 nodes each) are
// too large to be one.
TEST(EditStream, RowsOfManyNodesAreWrittenOutAroundTheirItems) {
    EditStreamWriter writer(2);
    writer.place(kBodyNode, kNoNode);
    for (int row = 0; row < 3; ++row) {
        writer.element("div", {{"class", "stretch"}});
        for (int item = 0; item < 70; ++item) {
            writer.element("div", {{"class", "item"}});
            writer.element("span", {});
            writer.text("name");
            writer.close();
            writer.text(std::to_string(row * 70 + item));
            writer.close();
        }
        writer.close();
    }
    writer.close();
    const std::string stream = writer.take();
    std::size_t defines = 0;
    for (auto at = stream.find(",12,"); at != std::string::npos; at = stream.find(",12,", at + 1)) ++defines;
    EXPECT_EQ(defines, 1u) << stream.substr(0, 400);  // the item's shape only
    const auto read = read_edit_stream(stream);
    ASSERT_TRUE(read.has_value()) << read.error();
    std::size_t texts = 0;
    for (const Edit& edit : *read) texts += std::holds_alternative<CreateText>(edit) ? 1 : 0;
    EXPECT_EQ(texts, 3u * 70u * 2u);
}

// Each seed's trees in one stream: read back as the edits they stand for, and every id the
// writer handed out is the one the reader (and the page) gives that node.
TEST(EditStream, RandomTreesReadBackAsWritten) {
    std::size_t instances = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        const std::vector<RandomNode> trees = random_trees(seed);
        EditStreamWriter writer(2);
        writer.place(kBodyNode, kNoNode);
        std::vector<NodeId> written_ids;
        for (const RandomNode& tree : trees) write_random(writer, tree, written_ids);
        writer.close();
        const std::string stream = writer.take();
        for (std::size_t at = stream.find(",13,"); at != std::string::npos; at = stream.find(",13,", at + 1))
            ++instances;
        EditBatch expected;
        NodeId id = 2;
        for (const RandomNode& tree : trees) random_edits(expected, id, kBodyNode, tree);
        const auto read = read_edit_stream(stream);
        ASSERT_TRUE(read.has_value()) << "seed " << seed << ": " << read.error() << "\n" << stream;
        ASSERT_EQ(*read, expected) << "seed " << seed << "\n" << stream;
        ASSERT_EQ(written_ids, created_ids(*read)) << "seed " << seed << "\n" << stream;
        // The next stream starts with the id after them.
        writer.set_text(2, "");
        const std::string next = writer.take();
        EXPECT_EQ(next.substr(0, next.find(',')), "[" + std::to_string(id)) << "seed " << seed;
    }
    EXPECT_GT(instances, 200u);  // the trees did repeat
}

// Rows that start like the rows before them and differ further in: each is written out in
// full, and the like rows after it are still clones.
TEST(EditStream, RowsThatDifferLateAreWrittenOutAndTheRowsAfterStillCloned) {
    const auto span = [](const char* cls, const char* text) {
        return RandomNode{.tag_or_text = "span",
                          .attributes = {{"class", cls}},
                          .children = {RandomNode{.text = true, .tag_or_text = text}}};
    };
    // Texts with escapes: a row given up on is written again from its values as written.
    const RandomNode row{
        .tag_or_text = "div",
        .attributes = {{"class", "row"}, {"title", "t \"1\""}},
        .children = {span("a", "x \\ \xC3\xA9\t"), span("b", "y\n\x01"), RandomNode{.text = true, .tag_or_text = "z"}}};
    struct Case {
        const char* name;
        std::function<void(RandomNode&)> change;
    };
    const std::vector<Case> cases = {
        {"another class in the last element", [](RandomNode& r) { r.children[1].attributes[0].value = "c"; }},
        {"a child fewer", [](RandomNode& r) { r.children.pop_back(); }},
        {"a child more", [&](RandomNode& r) { r.children.push_back(span("a", "w")); }},
        {"a listener in the last element", [](RandomNode& r) { r.children[1].listens = true; }},
        {"a property in the last element", [](RandomNode& r) { r.children[1].property = true; }},
        {"an element for the last text", [&](RandomNode& r) { r.children[2] = span("b", "z"); }},
    };
    for (const Case& c : cases) {
        RandomNode changed = row;
        changed.attributes[1].value = "its own \"title\"\r";
        c.change(changed);
        const std::vector<const RandomNode*> rows = {&row, &row, &row, &changed, &row, &changed, &row, &row};
        EditStreamWriter writer(2);
        writer.place(kBodyNode, kNoNode);
        std::vector<NodeId> written_ids;
        for (const RandomNode* written : rows) write_random(writer, *written, written_ids);
        writer.close();
        const std::string stream = writer.take();
        EditBatch expected;
        NodeId id = 2;
        for (const RandomNode* written : rows) random_edits(expected, id, kBodyNode, *written);
        const auto read = read_edit_stream(stream);
        ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error();
        EXPECT_EQ(*read, expected) << c.name << "\n" << stream;
        EXPECT_EQ(written_ids, created_ids(*read)) << c.name << "\n" << stream;
        // Clones of the row: the third row, and the three after the changed ones.
        std::size_t clones = 0;
        for (std::size_t at = stream.find(",13,0,"); at != std::string::npos; at = stream.find(",13,0,", at + 1)) {
            ++clones;
        }
        EXPECT_EQ(clones, 4u) << c.name << "\n" << stream;
    }
}

TEST(EditStream, TheShapesExampleOfTheDescription) {
    EditStreamWriter writer(2);
    writer.place(kBodyNode, kNoNode);
    for (const auto& [title, last] :
         std::vector<std::pair<std::string, std::string>>{{"t1", "b"}, {"t2", "b"}, {"t3", "b"}, {"t4", "c"}}) {
        writer.element("div", {{"class", "row"}, {"title", title}});
        writer.element("span", {});
        writer.text("a");
        writer.close();
        writer.text(last);
        writer.close();
    }
    writer.close();
    EXPECT_EQ(writer.take(), R"([2,5,1,0,1,"div",2,"class","row","title","t1",1,"span",0,2,"a",0,2,"b",0,)"
                             R"(1,0,2,1,2,3,"t2",1,4,0,2,"a",0,2,"b",0,12,0,13,0,"t3",0,0,13,0,"t4",0,"c",0])");
}

// The streams shown in the description's examples (indented lines from "[" to "]"), in order.
std::vector<std::string> described_streams() {
    const std::string text = test_support::read_file(LARKSPUR_SOURCE_DIR "/src/platform/ui/EDIT_STREAM.md");
    std::vector<std::string> streams;
    bool open = false;
    for (std::size_t at = text.find("\n## Example"); at != std::string::npos && at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at + 1), text.size());
        std::string_view line = std::string_view(text).substr(at + 1, end - at - 1);
        at = end;
        if (!line.starts_with("    ")) continue;
        line.remove_prefix(line.find_first_not_of(' '));
        if (line.starts_with('[')) {
            streams.emplace_back();
            open = true;
        }
        if (!open) continue;
        streams.back() += line;
        open = !line.ends_with(']');
    }
    return streams;
}

// The description's examples are what the writer writes, op codes included.
TEST(EditStream, TheDescriptionShowsWhatTheWriterWrites) {
    std::vector<std::string> written;
    EditStreamWriter writer(2);
    writer.place(kBodyNode, kNoNode);
    writer.element("div", {{"class", "row"}});
    writer.text("x");
    writer.close();
    writer.close();
    written.push_back(writer.take());
    writer.set_attribute(2, "class", "row on");
    written.push_back(writer.take());

    EditStreamWriter rows(2);
    rows.place(kBodyNode, kNoNode);
    for (const auto& [title, last] :
         std::vector<std::pair<std::string, std::string>>{{"t1", "b"}, {"t2", "b"}, {"t3", "b"}, {"t4", "c"}}) {
        rows.element("div", {{"class", "row"}, {"title", title}});
        rows.element("span", {});
        rows.text("a");
        rows.close();
        rows.text(last);
        rows.close();
    }
    rows.close();
    written.push_back(rows.take());
    EXPECT_EQ(described_streams(), written);
}

TEST(EditStream, ElementsAClonesCannotRepeatAreWrittenOut) {
    // Each row three times over: with a property, with a change to the page inside it, with
    // an attribute named twice or in capitals. None of them is a shape's.
    const std::vector<std::function<void(EditStreamWriter&)>> rows = {
        [](EditStreamWriter& writer) {
            writer.element("select", {{"class", "pick"}});
            writer.element("option", {});
            writer.text("one");
            writer.close();
            writer.element("option", {});
            writer.text("two");
            writer.close();
            writer.property("value", std::string("two"));
            writer.close();
        },
        [](EditStreamWriter& writer) {
            writer.element("div", {{"class", "row"}});
            writer.element("span", {});
            writer.text("one");
            writer.set_text(3, "changed");
            writer.close();
            writer.text("two");
            writer.close();
        },
        [](EditStreamWriter& writer) {
            writer.element("div", {{"title", "a"}, {"title", "b"}});
            writer.element("span", {});
            writer.text("one");
            writer.close();
            writer.text("two");
            writer.close();
        },
        [](EditStreamWriter& writer) {
            writer.element("div", {{"Title", "a"}});
            writer.element("span", {});
            writer.text("one");
            writer.close();
            writer.text("two");
            writer.close();
        },
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EditStreamWriter writer(2);
        writer.place(kBodyNode, kNoNode);
        for (int copy = 0; copy < 3; ++copy) rows[i](writer);
        writer.close();
        const std::string stream = writer.take();
        EXPECT_EQ(stream.find(",12,"), std::string::npos) << i << ": " << stream;
        EXPECT_EQ(stream.find(",13,"), std::string::npos) << i << ": " << stream;
        EXPECT_TRUE(read_edit_stream(stream).has_value()) << i;
    }
}
}  // namespace
}  // namespace larkspur::platform::ui

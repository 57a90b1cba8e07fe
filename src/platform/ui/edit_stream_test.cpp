// The edit stream: what the writer puts in it, what it reads back as, and streams refused.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "platform/ui/edit_stream.hpp"
#include "platform/ui/edit_stream_shapes.hpp"

namespace larkspur::platform::ui {
namespace {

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
    const auto element = [&](NodeId parent, const char* tag, std::vector<Attribute> attributes) {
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
        const NodeId block =
            element(kBodyNode, "div", {{"class", "block"}, {"style", "left:" + std::to_string(row) + "px;"}});
        edits.push_back(Listen{block, "click"});
        const NodeId label = element(block, "div", {{"class", "label"}});
        text(label, "row " + std::to_string(row));
        edits.push_back(Insert{block, label, kNoNode});
        for (const char* fact : {"status", "amount"}) {
            const NodeId row_fact = element(block, "div", {{"class", "fact"}});
            for (const std::string& part : {std::string(fact), std::string(row % 2 == 0 ? "even" : "odd")}) {
                const NodeId span = element(row_fact, "span", {});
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

// A random tree of few tags, classes and texts, so that shapes repeat, nest and differ in
// their values; now and then with a listener or a property.
struct RandomNode {
    bool text = false;
    std::string tag_or_text;
    std::vector<Attribute> attributes;
    bool listens = false;
    bool property = false;
    std::vector<RandomNode> children;
};

RandomNode random_node(std::mt19937& random, int depth) {
    const auto pick = [&](std::initializer_list<const char*> from) {
        return std::string(*(from.begin() + std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)));
    };
    if (depth > 0 && random() % 3 == 0) return {.text = true, .tag_or_text = pick({"p", "q", "r \"s\""})};
    RandomNode node{.tag_or_text = pick({"div", "span"})};
    if (random() % 2 == 0) node.attributes.push_back({"class", pick({"a", "b"})});
    if (random() % 2 == 0) node.attributes.push_back({"title", pick({"x", "y", "z"})});
    node.listens = random() % 4 == 0;
    node.property = random() % 16 == 0;
    const int children = depth >= 4 ? 0 : static_cast<int>(random() % 4);
    for (int i = 0; i < children; ++i) node.children.push_back(random_node(random, depth + 1));
    return node;
}

void write_random(EditStreamWriter& writer, const RandomNode& node) {
    if (node.text) {
        writer.text(node.tag_or_text);
        return;
    }
    writer.element(node.tag_or_text, node.attributes);
    if (node.listens) writer.listen("click");
    for (const RandomNode& child : node.children) write_random(writer, child);
    if (node.property) writer.property("disabled", true);
    writer.close();
}

NodeId random_edits(EditBatch& edits, NodeId& id, NodeId parent, const RandomNode& node) {
    const NodeId made = id++;
    if (node.text) {
        edits.push_back(CreateText{made, node.tag_or_text});
    } else {
        edits.push_back(CreateElement{made, node.tag_or_text});
        for (const Attribute& attribute : node.attributes) {
            edits.push_back(SetAttribute{made, std::string(attribute.name), attribute.value});
        }
        if (node.listens) edits.push_back(Listen{made, "click"});
        for (const RandomNode& child : node.children) random_edits(edits, id, made, child);
        if (node.property) edits.push_back(SetProperty{made, "disabled", true});
    }
    edits.push_back(Insert{parent, made, kNoNode});
    return made;
}

// The same tree with other texts and titles: of the same shape, unless it holds a property.
RandomNode with_other_values(RandomNode node, std::mt19937& random) {
    if (node.text) {
        node.tag_or_text = random() % 2 == 0 ? "p" : "t";
        return node;
    }
    for (Attribute& attribute : node.attributes) {
        if (attribute.name != "class") attribute.value = random() % 2 == 0 ? "x" : "w";
    }
    for (RandomNode& child : node.children) child = with_other_values(std::move(child), random);
    return node;
}

TEST(EditStream, RandomTreesReadBackAsWritten) {
    std::size_t instances = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 random(seed);
        // A few trees, then copies of them with other values, alone or a few inside a div.
        std::vector<RandomNode> bases;
        for (int i = 0; i < 3; ++i) bases.push_back(random_node(random, 0));
        std::vector<RandomNode> trees;
        for (int i = 0; i < 12; ++i) {
            const auto copy = [&] { return with_other_values(bases[random() % bases.size()], random); };
            if (random() % 3 == 0) {
                RandomNode holder{.tag_or_text = "div"};
                for (int j = 0; j < 2 + static_cast<int>(random() % 3); ++j) holder.children.push_back(copy());
                trees.push_back(std::move(holder));
            } else {
                trees.push_back(copy());
            }
        }
        EditStreamWriter writer(2);
        writer.place(kBodyNode, kNoNode);
        for (const RandomNode& tree : trees) write_random(writer, tree);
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
        for (const RandomNode* written : rows) write_random(writer, *written);
        writer.close();
        const std::string stream = writer.take();
        EditBatch expected;
        NodeId id = 2;
        for (const RandomNode* written : rows) random_edits(expected, id, kBodyNode, *written);
        const auto read = read_edit_stream(stream);
        ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error();
        EXPECT_EQ(*read, expected) << c.name << "\n" << stream;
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

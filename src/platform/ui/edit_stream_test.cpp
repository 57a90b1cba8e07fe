// The edit stream: what the writer puts in it, what it reads back as, and streams refused.
#include <gtest/gtest.h>

#include "platform/ui/edit_stream.hpp"

namespace larkspur::platform::ui {
namespace {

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
             "[2,1,0]",                 // a table number before any text
             R"([2,5,1,0,1,"div",0])",  // the place is not closed
             "[2,0]",                   // nothing open to close
             R"([2,2,"x"])",            // a text created outside a place
             "[2,3,0]",                 // listen without an open element
             "[2,99]",                  // unknown op
             "[2,6,3]",                 // operands missing
         }) {
        EXPECT_FALSE(read_edit_stream(stream).has_value()) << stream;
    }
}

}  // namespace
}  // namespace larkspur::platform::ui

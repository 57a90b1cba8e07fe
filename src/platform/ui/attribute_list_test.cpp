// The attribute list: its first attribute inline, more on the heap; copied, moved and grown
// with every value kept. Values are longer than a string's inline buffer, so that a value
// freed or moved twice shows (under the sanitizers too).
#include "platform/ui/attribute_list.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace larkspur::platform::ui {
namespace {

std::string long_value(int i) { return "a value longer than any inline buffer, number " + std::to_string(i); }

AttributeList list_of(int count) {
    AttributeList list;
    for (int i = 0; i < count; ++i) list.emplace_back(i % 2 == 0 ? "class" : "title", long_value(i));
    return list;
}

std::vector<Attribute> as_vector(const AttributeList& list) { return {list.begin(), list.end()}; }

TEST(AttributeList, KeepsItsAttributesThroughCopiesMovesAndGrowth) {
    for (int count : {0, 1, 2, 3, 4, 7}) {
        SCOPED_TRACE(count);
        const AttributeList made = list_of(count);
        ASSERT_EQ(made.size(), static_cast<std::size_t>(count));
        const std::vector<Attribute> expected = as_vector(made);
        for (int i = 0; i < count; ++i) EXPECT_EQ(made[static_cast<std::size_t>(i)].value, long_value(i));

        AttributeList copy = made;
        EXPECT_EQ(copy, made);
        AttributeList moved = std::move(copy);
        EXPECT_EQ(as_vector(moved), expected);
        EXPECT_TRUE(copy.empty());  // NOLINT: checked after the move on purpose

        // Assigned over lists of every size, inline or not.
        for (int other : {0, 1, 3}) {
            AttributeList target = list_of(other);
            target = moved;
            EXPECT_EQ(as_vector(target), expected);
            AttributeList into = list_of(other);
            into = std::move(target);
            EXPECT_EQ(as_vector(into), expected);
            into = into;  // NOLINT: self-assignment on purpose
            EXPECT_EQ(as_vector(into), expected);
        }

        // A list takes more after all that, and a moved-from one takes attributes again.
        moved.emplace_back("style", long_value(99));
        EXPECT_EQ(moved.size(), static_cast<std::size_t>(count) + 1);
        EXPECT_EQ(moved[moved.size() - 1].value, long_value(99));
        copy.emplace_back("style", long_value(98));  // NOLINT: reused after the move on purpose
        EXPECT_EQ(as_vector(copy), (std::vector<Attribute>{{"style", long_value(98)}}));
    }
    EXPECT_NE(list_of(2), list_of(3));
    EXPECT_EQ((AttributeList{{"class", "a"}, {"title", "b"}}), (AttributeList{{"class", "a"}, {"title", "b"}}));
}

}  // namespace
}  // namespace larkspur::platform::ui

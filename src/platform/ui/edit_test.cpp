// The JSON form of events (sent by the page interpreter).
#include <gtest/gtest.h>

#include "platform/ui/edit.hpp"

namespace larkspur::platform::ui {
namespace {

TEST(EventJson, ReadsWhatThePageSends) {
    auto event = read_event(R"({"id": 7, "event": "keydown", "value": "abc", "key": "Enter"})");
    ASSERT_TRUE(event.has_value()) << event.error();
    EXPECT_EQ(*event, (Event{.node = 7, .name = "keydown", .value = "abc", .key = "Enter"}));

    // A JSON null value reads as an empty string, and a missing key reads as an empty key.
    auto click = read_event(R"({"id": 3, "event": "click", "value": null})");
    ASSERT_TRUE(click.has_value()) << click.error();
    EXPECT_EQ(*click, (Event{.node = 3, .name = "click", .value = "", .key = ""}));
}

TEST(EventJson, RefusesMalformedEvents) {
    // Each text lacks something read_event needs: an object at all, an id, an id that is not
    // negative, an event name, or a value that is a string or null.
    for (const char* text : {"", "[]", "{\"event\": \"click\"}", "{\"id\": -1, \"event\": \"click\"}", "{\"id\": 3}",
                             "{\"id\": 3, \"event\": \"input\", \"value\": 5}"}) {
        EXPECT_FALSE(read_event(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace larkspur::platform::ui

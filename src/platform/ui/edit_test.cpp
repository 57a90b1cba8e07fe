// The JSON forms of edits (read by the page interpreter) and of events (sent by it).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/ui/edit.hpp"

namespace larkspur::platform::ui {
namespace {

TEST(EditJson, EveryEditHasItsOpAndFields) {
  const EditBatch batch{
      CreateElement{2, "div"},
      CreateText{3, "<script>alert(1)</script>"},
      SetAttribute{2, "class", "a \"b\""},
      RemoveAttribute{2, "title"},
      SetText{3, "x"},
      SetProperty{4, "disabled", true},
      SetProperty{4, "value", std::string("v")},
      Insert{2, 3, kNoNode},
      Remove{5},
      Listen{2, "click"},
      EvaluateScript{"document.body.className = '';"},
  };
  const auto parsed = nlohmann::json::parse(edits_to_json(batch));
  const auto expected = nlohmann::json::parse(R"([
    {"op": "create_element", "id": 2, "tag": "div"},
    {"op": "create_text", "id": 3, "text": "<script>alert(1)</script>"},
    {"op": "set_attribute", "id": 2, "name": "class", "value": "a \"b\""},
    {"op": "remove_attribute", "id": 2, "name": "title"},
    {"op": "set_text", "id": 3, "text": "x"},
    {"op": "set_property", "id": 4, "name": "disabled", "value": true},
    {"op": "set_property", "id": 4, "name": "value", "value": "v"},
    {"op": "insert", "parent": 2, "id": 3, "before": 0},
    {"op": "remove", "id": 5},
    {"op": "listen", "id": 2, "event": "click"},
    {"op": "evaluate_script", "script": "document.body.className = '';"}
  ])");
  EXPECT_EQ(parsed, expected);
}

TEST(EditJson, InvalidUtf8IsReplacedNotFatal) {
  const std::string json = edits_to_json({CreateText{2, "a\xff" "b"}});
  EXPECT_EQ(nlohmann::json::parse(json)[0]["text"], "a\xEF\xBF\xBD" "b");
}

TEST(EventJson, ReadsWhatThePageSends) {
  auto event = read_event(R"({"id": 7, "event": "keydown", "value": "abc", "key": "Enter"})");
  ASSERT_TRUE(event.has_value()) << event.error();
  EXPECT_EQ(*event, (Event{.node = 7, .name = "keydown", .value = "abc", .key = "Enter"}));

  auto click = read_event(R"({"id": 3, "event": "click", "value": null})");
  ASSERT_TRUE(click.has_value()) << click.error();
  EXPECT_EQ(*click, (Event{.node = 3, .name = "click", .value = "", .key = ""}));
}

TEST(EventJson, RefusesMalformedEvents) {
  for (const char* text : {"", "[]", "{\"event\": \"click\"}", "{\"id\": -1, \"event\": \"click\"}",
                           "{\"id\": 3}", "{\"id\": 3, \"event\": \"input\", \"value\": 5}"}) {
    EXPECT_FALSE(read_event(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace larkspur::platform::ui

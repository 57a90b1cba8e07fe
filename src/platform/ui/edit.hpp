// Edits: the only link between the framework and a page. The page receives them as an edit
// stream (edit_stream.hpp, EDIT_STREAM.md); the values below are what a stream reads back as,
// for the headless host and tests. The page sends events back, which read_event parses.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ui/node.hpp"

namespace larkspur::platform::ui {

struct CreateElement {
    NodeId id = kNoNode;
    std::string tag{};
    bool operator==(const CreateElement&) const = default;
};
struct CreateText {
    NodeId id = kNoNode;
    std::string text{};
    bool operator==(const CreateText&) const = default;
};
struct SetAttribute {
    NodeId id = kNoNode;
    std::string name{};
    std::string value{};
    bool operator==(const SetAttribute&) const = default;
};
struct RemoveAttribute {
    NodeId id = kNoNode;
    std::string name{};
    bool operator==(const RemoveAttribute&) const = default;
};
struct SetText {
    NodeId id = kNoNode;
    std::string text{};
    bool operator==(const SetText&) const = default;
};
struct SetProperty {
    NodeId id = kNoNode;
    std::string name{};
    PropertyValue value{};
    bool operator==(const SetProperty&) const = default;
};
// Puts `id` into `parent` before the child `before`, or at the end when `before` is kNoNode.
struct Insert {
    NodeId parent = kNoNode;
    NodeId id = kNoNode;
    NodeId before = kNoNode;
    bool operator==(const Insert&) const = default;
};
// Takes `id` and everything below it out of the page; those ids are never used again.
struct Remove {
    NodeId id = kNoNode;
    bool operator==(const Remove&) const = default;
};
// From now on, `event` on `id` is sent back to the framework.
struct Listen {
    NodeId id = kNoNode;
    std::string event{};
    bool operator==(const Listen&) const = default;
};
// Runs a script in the page; its result and errors are ignored.
struct EvaluateScript {
    std::string script{};
    bool operator==(const EvaluateScript&) const = default;
};

using Edit = std::variant<CreateElement, CreateText, SetAttribute, RemoveAttribute, SetText, SetProperty, Insert,
                          Remove, Listen, EvaluateScript>;
using EditBatch = std::vector<Edit>;

// One flush of a window for its page, in order: edit streams, and the scripts queued between
// them (a script runs after the edits before it).
struct PagePart {
    enum class Kind { Edits, Script };
    Kind kind = Kind::Edits;
    std::string text{};  // an edit stream, or a script
    bool operator==(const PagePart&) const = default;
};
using PageBatch = std::vector<PagePart>;

// An event the page sent: {"id": 7, "event": "input", "value": "abc", "key": ""}.
[[nodiscard]] std::expected<Event, std::string> read_event(std::string_view json);

}  // namespace larkspur::platform::ui

// The mounted tree of a window: what is in the page now, node by node, with the component
// instances in it. Internal to the framework; the diff compares it with a fresh render.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/node.hpp"
#include "platform/ui/scope.hpp"

namespace larkspur::platform::ui::detail {

enum class MountedKind { Element, Text, Component, Fragment };

struct Mounted {
  MountedKind kind = MountedKind::Fragment;
  Mounted* parent = nullptr;
  NodeId id = kNoNode;  // element or text; for an empty fragment its placeholder text
  std::string tag;
  std::vector<Attribute> attributes;
  std::vector<Property> properties;
  std::vector<Listener> listeners;
  std::vector<std::string> listened;  // events the page was asked to send
  std::string text;
  std::vector<std::unique_ptr<Mounted>> children;  // element or fragment
  std::unique_ptr<Scope> component;
};

}  // namespace larkspur::platform::ui::detail

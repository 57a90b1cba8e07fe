// The UI framework in one include: state values, callbacks, markup, components, tasks and
// windows. Screens include this and write `namespace ui = larkspur::platform::ui;`.
#pragma once

#include "platform/ui/action.hpp"
#include "platform/ui/callback.hpp"
#include "platform/ui/edit.hpp"
#include "platform/ui/executor.hpp"
#include "platform/ui/node.hpp"
#include "platform/ui/scope.hpp"
#include "platform/ui/signal.hpp"
#include "platform/ui/task.hpp"
#include "platform/ui/window.hpp"

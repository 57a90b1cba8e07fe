// Overloaded: a visitor made of lambdas, for std::visit over edits and nodes.
#pragma once

namespace larkspur::platform::ui {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

}  // namespace larkspur::platform::ui

// Counts component renders by type name while a RenderCount lives: tests and benchmarks use it
// to see which children a parent's render reached (a child whose props compare equal is not
// rendered). Without one, a render costs one test of a pointer.
//   ui::RenderCount renders;
//   window.click(...);
//   EXPECT_EQ(renders.of("larkspur::screens::trace_view::LaneRow"), 1u);
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace larkspur::platform::ui {

// One at a time per thread; renders on this thread are counted from its making to its end.
class RenderCount {
 public:
    RenderCount();
    ~RenderCount();
    RenderCount(const RenderCount&) = delete;
    RenderCount& operator=(const RenderCount&) = delete;

    // Renders of components with this type name so far.
    [[nodiscard]] std::uint64_t of(std::string_view type_name) const;
    // Renders of every component so far.
    [[nodiscard]] std::uint64_t total() const;
    // Starts counting from zero again.
    void clear() { m_counts.clear(); }

 private:
    friend void note_render(std::string_view type_name);
    std::map<std::string, std::uint64_t, std::less<>> m_counts;
};

// Called by the framework at each component render.
void note_render(std::string_view type_name);

}  // namespace larkspur::platform::ui

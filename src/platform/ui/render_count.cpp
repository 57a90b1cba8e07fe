// The thread's render count, when one is being kept.
#include "platform/ui/render_count.hpp"

#include <cstdio>
#include <cstdlib>

namespace larkspur::platform::ui {
namespace {

// Points at the live counter on this thread, or is null when none is kept.
thread_local RenderCount* t_counting = nullptr;

}  // namespace

RenderCount::RenderCount() {
    // Only one counter per thread; a second one prints a message and aborts.
    if (t_counting != nullptr) {
        std::fprintf(stderr, "larkspur: a second RenderCount on a thread that keeps one\n");
        std::abort();
    }
    t_counting = this;
}

RenderCount::~RenderCount() { t_counting = nullptr; }

std::uint64_t RenderCount::of(std::string_view type_name) const {
    const auto found = m_counts.find(type_name);
    // An unknown name counts as zero and adds no entry.
    return found == m_counts.end() ? 0 : found->second;
}

std::uint64_t RenderCount::total() const {
    std::uint64_t sum = 0;
    for (const auto& [name, count] : m_counts) sum += count;
    return sum;
}

void note_render(std::string_view type_name) {
    // Without a counter, a render costs only this test.
    if (t_counting == nullptr) return;
    auto found = t_counting->m_counts.find(type_name);
    // std::less<> lets find take the string_view directly; a string key is made only at a name's
    // first render.
    if (found == t_counting->m_counts.end()) found = t_counting->m_counts.emplace(std::string(type_name), 0).first;
    ++found->second;
}

}  // namespace larkspur::platform::ui

// The listener's handler: small closures inline, large ones on the heap, both copied, moved
// and destroyed like the closures they hold.
#include "platform/ui/handler.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "platform/ui/node.hpp"

namespace larkspur::platform::ui {
namespace {

// Counts the calls in a shared counter and holds `Padding` bytes more, so that the closure
// fits inline or does not.
template <std::size_t Padding>
struct Counting {
    std::shared_ptr<int> calls;
    std::array<char, Padding> padding{};
    void operator()(const Event&) { ++*calls; }
};

template <class Closure>
void runs_through_copies_and_moves() {
    auto calls = std::make_shared<int>(0);
    Handler first(Closure{calls});
    Handler copy = first;
    Handler moved = std::move(first);
    EXPECT_FALSE(first);  // NOLINT: checked after the move on purpose
    Handler assigned;
    assigned = copy;
    for (const Handler* handler : {&copy, &moved, &assigned}) (*handler)(Event{.name = "click"});
    EXPECT_EQ(*calls, 3);
    EXPECT_EQ(calls.use_count(), 4) << "each handler holds its own closure";
    assigned = nullptr;
    moved = Handler();
    EXPECT_EQ(calls.use_count(), 2) << "a replaced handler lets its closure go";
}

TEST(Handler, SmallClosureRunsThroughCopiesAndMoves) { runs_through_copies_and_moves<Counting<8>>(); }

TEST(Handler, LargeClosureRunsThroughCopiesAndMoves) { runs_through_copies_and_moves<Counting<200>>(); }

TEST(Handler, MutableClosureKeepsItsChanges) {
    int seen = 0;
    Handler handler([count = 0, &seen](const Event&) mutable { seen = ++count; });
    handler(Event{});
    handler(Event{});
    EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace larkspur::platform::ui

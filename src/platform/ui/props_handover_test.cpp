// Props on their way from a parent's render to the child's: moved into the child's node at the
// first mount and on every change, and rendered from there, so no copy is made on the way.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/headless/headless_host.hpp"
#include "platform/ui/ui.hpp"

namespace larkspur::platform::ui {
namespace {

using headless::HeadlessHost;

int g_copies = 0;

// A value that counts the copies made of it, as a stand-in for a large document.
struct Counted {
    int value = 0;
    explicit Counted(int v = 0) : value(v) {}
    Counted(const Counted& other) : value(other.value) { ++g_copies; }
    Counted(Counted&&) noexcept = default;
    Counted& operator=(const Counted& other) {
        value = other.value;
        ++g_copies;
        return *this;
    }
    Counted& operator=(Counted&&) noexcept = default;
    bool operator==(const Counted&) const = default;
};

struct PayloadProps {
    Counted payload{};
    std::vector<Counted> more{};
    bool operator==(const PayloadProps&) const = default;
};

std::vector<int> g_seen;

Node payload_child(Scope& scope, const PayloadProps& props) {
    Signal<int> own = scope.use_signal(0);
    g_seen.push_back(props.payload.value * 10 + own.read());
    return button().on_click([own] { own.set(own.peek() + 1); })(std::to_string(props.payload.value));
}

inline constexpr Component<PayloadProps> PayloadChild{"test::PayloadChild", &payload_child};

struct HolderProps {
    Signal<int> value;
    bool operator==(const HolderProps&) const = default;
};

Node holder(Scope&, const HolderProps& props) {
    std::vector<Counted> more;
    more.emplace_back(1);
    return div()(PayloadChild({.payload = Counted(props.value.read()), .more = std::move(more)}));
}

inline constexpr Component<HolderProps> Holder{"test::PayloadHolder", &holder};

TEST(PropsHandover, MountAndChangesMoveThePropsInAndRenderWithoutCopies) {
    HeadlessHost host;
    Signal<int> value(1);
    g_copies = 0;
    g_seen.clear();
    auto& window = host.open(Holder({.value = value}));
    EXPECT_EQ(g_copies, 0);

    value.set(2);  // different props: moved into the child's node, rendered from there
    host.run_ready();
    value.set(2);  // equal props: compared only
    host.run_ready();
    window.click(window.by_tag("button"));  // the child alone renders again from its props
    EXPECT_EQ(g_copies, 0);
    EXPECT_EQ(g_seen, (std::vector<int>{10, 20, 21}));
    EXPECT_EQ(window.by_tag("button")->text_content(), "2");
}

// A render that keeps a part of its props: the part is the props' own (no copy), and it stays
// valid after fresh props have replaced the ones it came from.
std::vector<std::shared_ptr<const Counted>> g_kept;

Node keeping_child(Scope& scope, const PayloadProps& props) {
    const std::shared_ptr<const PayloadProps> shared = scope.shared_props<PayloadProps>();
    EXPECT_EQ(shared.get(), &props);
    g_kept.emplace_back(shared, &shared->payload);
    return span()(std::to_string(props.payload.value));
}

inline constexpr Component<PayloadProps> KeepingChild{"test::KeepingChild", &keeping_child};

Node keeping_holder(Scope&, const HolderProps& props) {
    return div()(KeepingChild({.payload = Counted(props.value.read())}));
}

inline constexpr Component<HolderProps> KeepingHolder{"test::KeepingHolder", &keeping_holder};

TEST(PropsHandover, APartOfThePropsKeptByTheRenderOutlivesTheirReplacement) {
    HeadlessHost host;
    Signal<int> value(1);
    g_copies = 0;
    g_kept.clear();
    host.open(KeepingHolder({.value = value}));
    value.set(2);
    host.run_ready();
    ASSERT_EQ(g_kept.size(), 2u);
    EXPECT_EQ(g_kept[0]->value, 1) << "the replaced props live on in their part";
    EXPECT_EQ(g_kept[1]->value, 2);
    EXPECT_EQ(g_copies, 0);
    g_kept.clear();
}

}  // namespace
}  // namespace larkspur::platform::ui

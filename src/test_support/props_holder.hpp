// For tests of a component: a parent holding the component's props in a state value, so that
// a test can hand it new props the way its real parent would.
//     ui::Signal<PanelProps> props(initial);
//     host.open(test_support::holding_props<Panel>(props));
//     props.set(changed);  // the panel renders again with the new props
#pragma once

#include <type_traits>

#include "platform/ui/node.hpp"
#include "platform/ui/signal.hpp"

namespace larkspur::test_support {

namespace detail {
template <class C>
struct ComponentProps;
template <class Props>
struct ComponentProps<platform::ui::Component<Props>> {
    using type = Props;
};
}  // namespace detail

template <auto& Child>
struct PropsHolder {
    using ChildProps = typename detail::ComponentProps<std::remove_cvref_t<decltype(Child)>>::type;

    struct Props {
        platform::ui::Signal<ChildProps> props{};
        bool operator==(const Props&) const = default;
    };

    static platform::ui::Node render(platform::ui::Scope&, const Props& holder) { return Child(holder.props.read()); }

    static constexpr platform::ui::Component<Props> component{"larkspur::test_support::PropsHolder", &render};
};

template <auto& Child>
platform::ui::Node holding_props(platform::ui::Signal<typename PropsHolder<Child>::ChildProps> props) {
    return PropsHolder<Child>::component({.props = std::move(props)});
}

}  // namespace larkspur::test_support

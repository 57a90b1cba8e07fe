// Random element trees for tests of the edit stream: few tags, classes and texts, so that the
// writer's shapes repeat, nest and differ in their values; now and then with a listener or a
// property. The same trees are read back by the headless reader and built by the page.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "platform/ui/edit.hpp"
#include "platform/ui/edit_stream.hpp"

namespace larkspur::test_support {

struct RandomNode {
    bool text = false;
    std::string tag_or_text{};
    std::vector<platform::ui::Attribute> attributes{};
    bool listens = false;
    bool property = false;
    std::vector<RandomNode> children{};
};

[[nodiscard]] RandomNode random_node(std::mt19937& random, int depth);

// The same tree with other texts and titles, an empty one among them: of the same shape, unless
// it holds a property.
[[nodiscard]] RandomNode with_other_values(RandomNode node, std::mt19937& random);

// The trees of one seed: a few trees, then a dozen copies of them with other values, alone or a
// few inside a div.
[[nodiscard]] std::vector<RandomNode> random_trees(unsigned seed);

// Writes the node, adding the id the writer gives each node it makes, in creation order.
void write_random(platform::ui::EditStreamWriter& writer, const RandomNode& node,
                  std::vector<platform::ui::NodeId>& ids);

// The edits the node stands for, its nodes taking ids from `id` on in creation order and the
// node put at the end of `parent`.
platform::ui::NodeId random_edits(platform::ui::EditBatch& edits, platform::ui::NodeId& id, platform::ui::NodeId parent,
                                  const RandomNode& node);

// How many nodes the tree holds.
[[nodiscard]] std::size_t node_count(const RandomNode& node);

}  // namespace larkspur::test_support

#include "test_support/random_tree.hpp"

#include <initializer_list>
#include <utility>

namespace larkspur::test_support {

using platform::ui::Attribute;
using platform::ui::EditBatch;
using platform::ui::NodeId;

namespace {

std::string pick(std::mt19937& random, std::initializer_list<const char*> from) {
    return std::string(*(from.begin() + std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)));
}

}  // namespace

RandomNode random_node(std::mt19937& random, int depth) {
    // A text with the characters a script's string literal and JSON escape.
    if (depth > 0 && random() % 3 == 0)
        return {.text = true, .tag_or_text = pick(random, {"p", "q", "r \"s\" \\ 'u'"})};
    RandomNode node{.tag_or_text = pick(random, {"div", "span"})};
    if (random() % 2 == 0) node.attributes.push_back({"class", pick(random, {"a", "b"})});
    if (random() % 2 == 0) node.attributes.push_back({"title", pick(random, {"x", "y", "z"})});
    node.listens = random() % 4 == 0;
    node.property = random() % 16 == 0;
    const int children = depth >= 4 ? 0 : static_cast<int>(random() % 4);
    for (int i = 0; i < children; ++i) node.children.push_back(random_node(random, depth + 1));
    return node;
}

RandomNode with_other_values(RandomNode node, std::mt19937& random) {
    if (node.text) {
        node.tag_or_text = pick(random, {"p", "t", ""});
        return node;
    }
    for (Attribute& attribute : node.attributes) {
        if (attribute.name != "class") attribute.value = pick(random, {"x", "w", ""});
    }
    for (RandomNode& child : node.children) child = with_other_values(std::move(child), random);
    return node;
}

std::vector<RandomNode> random_trees(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<RandomNode> bases;
    for (int i = 0; i < 3; ++i) bases.push_back(random_node(random, 0));
    std::vector<RandomNode> trees;
    for (int i = 0; i < 12; ++i) {
        const auto copy = [&] { return with_other_values(bases[random() % bases.size()], random); };
        if (random() % 3 == 0) {
            RandomNode holder{.tag_or_text = "div"};
            for (int j = 0; j < 2 + static_cast<int>(random() % 3); ++j) holder.children.push_back(copy());
            trees.push_back(std::move(holder));
        } else {
            trees.push_back(copy());
        }
    }
    return trees;
}

void write_random(platform::ui::EditStreamWriter& writer, const RandomNode& node, std::vector<NodeId>& ids) {
    if (node.text) {
        ids.push_back(writer.text(node.tag_or_text));
        return;
    }
    ids.push_back(writer.element(node.tag_or_text, node.attributes));
    if (node.listens) writer.listen("click");
    for (const RandomNode& child : node.children) write_random(writer, child, ids);
    if (node.property) writer.property("disabled", true);
    writer.close();
}

NodeId random_edits(EditBatch& edits, NodeId& id, NodeId parent, const RandomNode& node) {
    using namespace platform::ui;
    const NodeId made = id++;
    if (node.text) {
        edits.push_back(CreateText{made, node.tag_or_text});
    } else {
        edits.push_back(CreateElement{made, node.tag_or_text});
        for (const Attribute& attribute : node.attributes) {
            edits.push_back(SetAttribute{made, std::string(attribute.name), attribute.value});
        }
        if (node.listens) edits.push_back(Listen{made, "click"});
        for (const RandomNode& child : node.children) random_edits(edits, id, made, child);
        if (node.property) edits.push_back(SetProperty{made, "disabled", true});
    }
    edits.push_back(Insert{parent, made, kNoNode});
    return made;
}

std::size_t node_count(const RandomNode& node) {
    std::size_t count = 1;
    for (const RandomNode& child : node.children) count += node_count(child);
    return count;
}

}  // namespace larkspur::test_support

// An in-memory DOM that applies edit batches as a page would, with the queries tests use to
// find what a screen shows.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ui/edit.hpp"

namespace larkspur::platform::ui::headless {

struct DomNode {
    NodeId id = kNoNode;
    std::string tag;   // "#text" for a text node
    std::string text;  // of a text node
    std::map<std::string, std::string> attributes;
    std::map<std::string, PropertyValue> properties;
    std::set<std::string> listening;
    DomNode* parent = nullptr;
    std::vector<DomNode*> children;

    bool is_text() const { return tag == "#text"; }
    // All text below this node, in document order.
    std::string text_content() const;
    // The subtree as markup, for test messages: <input type="text" .value="a" .disabled>; texts
    // and values escaped; properties follow the attributes, with a leading "." (left out when
    // `with_properties` is false).
    std::string to_markup(bool with_properties = true) const;
    std::optional<std::string> attribute(std::string_view name) const;
    // One of the space-separated names of the class attribute.
    bool has_class(std::string_view name) const;
    std::string value() const;  // the value property, "" when unset
    bool disabled() const;
    bool checked() const;
    bool selected() const;

    // Queries over the elements of this subtree, this node included, in document order.
    const DomNode* by_class(std::string_view name) const;
    std::vector<const DomNode*> all_by_class(std::string_view name) const;
    const DomNode* by_tag(std::string_view tag) const;
    std::vector<const DomNode*> all_by_tag(std::string_view tag) const;
    const DomNode* by_attribute(std::string_view name, std::string_view value) const;
    std::vector<const DomNode*> all_by_attribute(std::string_view name, std::string_view value) const;
    // The innermost elements whose text content is exactly `text`.
    const DomNode* by_text(std::string_view text) const;
    std::vector<const DomNode*> all_by_text(std::string_view text) const;
};

class Dom {
 public:
    Dom();

    // Applies the edits in order. An edit naming a missing node, or an insert into a child
    // of itself, is a framework bug: it throws std::logic_error.
    void apply(const EditBatch& edits);

    const DomNode& body() const { return *m_body; }
    DomNode* node(NodeId id);
    const DomNode* node(NodeId id) const;
    // The live node at that address, or null (also for a node already removed).
    DomNode* live(const DomNode* candidate);
    const std::vector<std::string>& scripts() const { return m_scripts; }
    // Nodes created and not yet removed, attached or not (the body not counted).
    std::size_t node_count() const { return m_nodes.size() - 1; }

 private:
    DomNode& existing(NodeId id);
    void detach(DomNode& node);
    void erase_subtree(DomNode& node);

    std::unordered_map<NodeId, std::unique_ptr<DomNode>> m_nodes;
    DomNode* m_body;
    std::vector<std::string> m_scripts;
};

}  // namespace larkspur::platform::ui::headless

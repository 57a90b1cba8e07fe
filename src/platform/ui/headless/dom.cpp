// The in-memory DOM: applying edits, and the queries over a subtree.
#include "platform/ui/headless/dom.hpp"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "platform/ui/overloaded.hpp"
#include "platform/ui/window.hpp"

namespace larkspur::platform::ui::headless {

namespace {

// Pre-order walk: a node is tested before its descendants, so results are in document order and
// the first match is the earliest, outermost one. Text nodes are never matched.
void collect(const DomNode& node, const std::function<bool(const DomNode&)>& wanted,
             std::vector<const DomNode*>& found) {
    if (!node.is_text() && wanted(node)) found.push_back(&node);
    for (const DomNode* child : node.children) collect(*child, wanted, found);
}

std::vector<const DomNode*> all_where(const DomNode& root, const std::function<bool(const DomNode&)>& wanted) {
    std::vector<const DomNode*> found;
    collect(root, wanted, found);
    return found;
}

const DomNode* first_of(const std::vector<const DomNode*>& found) { return found.empty() ? nullptr : found.front(); }

// Only a bool property that is true counts; a missing property or a string value, even "true",
// reads as false.
bool flag(const DomNode& node, const char* name) {
    auto found = node.properties.find(name);
    return found != node.properties.end() && std::holds_alternative<bool>(found->second) &&
           std::get<bool>(found->second);
}

}  // namespace

// Joins the text of every descendant text node in order, so <p>a<b>c</b></p> gives "ac".
std::string DomNode::text_content() const {
    if (is_text()) return text;
    std::string content;
    for (const DomNode* child : children) content += child->text_content();
    return content;
}

// Properties are written with a leading dot to tell them apart from attributes, and every value
// goes through escape_markup_into.
std::string DomNode::to_markup(bool with_properties) const {
    auto escaped = [](std::string_view raw) {
        std::string out;
        escape_markup_into(out, raw);
        return out;
    };
    if (is_text()) return escaped(text);
    std::string out = "<" + tag;
    for (const auto& [name, value] : attributes) out += " " + name + "=\"" + escaped(value) + "\"";
    for (const auto& [name, value] : properties) {
        // Breaking on the first property skips them all when properties are not wanted.
        if (!with_properties) break;
        // A true bool shows as a bare ".name"; false bools and empty strings are left out, so
        // {checked: true, value: ""} adds only " .checked".
        if (const bool* on = std::get_if<bool>(&value)) {
            if (*on) out += " ." + name;
        } else if (!std::get<std::string>(value).empty()) {
            out += " ." + name + "=\"" + escaped(std::get<std::string>(value)) + "\"";
        }
    }
    out += ">";
    for (const DomNode* child : children) out += child->to_markup(with_properties);
    return out + "</" + tag + ">";
}

std::optional<std::string> DomNode::attribute(std::string_view name) const {
    auto found = attributes.find(std::string(name));
    if (found == attributes.end()) return std::nullopt;
    return found->second;
}

// Splits the class attribute at each single space and compares the pieces: "big red" is tested as
// "big", then "red".
bool DomNode::has_class(std::string_view name) const {
    const std::optional<std::string> classes = attribute("class");
    if (!classes) return false;
    std::string_view rest = *classes;
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        if (rest.substr(0, space) == name) return true;
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
    }
    return false;
}

std::string DomNode::value() const {
    auto found = properties.find("value");
    // A missing value and a bool value both read as "".
    if (found == properties.end() || !std::holds_alternative<std::string>(found->second)) return "";
    return std::get<std::string>(found->second);
}

bool DomNode::disabled() const { return flag(*this, "disabled"); }
bool DomNode::checked() const { return flag(*this, "checked"); }
bool DomNode::selected() const { return flag(*this, "selected"); }

const DomNode* DomNode::by_class(std::string_view name) const { return first_of(all_by_class(name)); }

std::vector<const DomNode*> DomNode::all_by_class(std::string_view name) const {
    return all_where(*this, [&](const DomNode& node) { return node.has_class(name); });
}

const DomNode* DomNode::by_tag(std::string_view wanted) const { return first_of(all_by_tag(wanted)); }

std::vector<const DomNode*> DomNode::all_by_tag(std::string_view wanted) const {
    return all_where(*this, [&](const DomNode& node) { return node.tag == wanted; });
}

const DomNode* DomNode::by_attribute(std::string_view name, std::string_view wanted) const {
    return first_of(all_by_attribute(name, wanted));
}

std::vector<const DomNode*> DomNode::all_by_attribute(std::string_view name, std::string_view wanted) const {
    // Compares an optional with the wanted text, so a missing attribute never matches, not even
    // when an empty value is wanted.
    return all_where(*this, [&](const DomNode& node) { return node.attribute(name) == wanted; });
}

const DomNode* DomNode::by_text(std::string_view wanted) const { return first_of(all_by_text(wanted)); }

std::vector<const DomNode*> DomNode::all_by_text(std::string_view wanted) const {
    // Keeps only the innermost element whose text is exactly the wanted one: an element with an
    // element child of the same text is skipped, so in <div><span>Save</span></div> only the span
    // matches, and this holds at every depth since each level checks its own children.
    return all_where(*this, [&](const DomNode& node) {
        if (node.text_content() != wanted) return false;
        return std::none_of(node.children.begin(), node.children.end(),
                            [&](const DomNode* child) { return !child->is_text() && child->text_content() == wanted; });
    });
}

// The body exists from the start under kBodyNode, so the first edits can insert into it without
// creating it.
Dom::Dom() {
    auto body = std::make_unique<DomNode>();
    body->id = kBodyNode;
    body->tag = "body";
    m_body = body.get();
    m_nodes.emplace(kBodyNode, std::move(body));
}

DomNode* Dom::node(NodeId id) {
    auto found = m_nodes.find(id);
    return found == m_nodes.end() ? nullptr : found->second.get();
}

const DomNode* Dom::node(NodeId id) const {
    auto found = m_nodes.find(id);
    return found == m_nodes.end() ? nullptr : found->second.get();
}

// Compares the address with every owned node in a linear scan, so a pointer held from before a
// Remove can be tested without dereferencing it.
DomNode* Dom::live(const DomNode* candidate) {
    if (candidate == nullptr) return nullptr;
    for (auto& [id, held] : m_nodes) {
        if (held.get() == candidate) return held.get();
    }
    return nullptr;
}

DomNode& Dom::existing(NodeId id) {
    DomNode* found = node(id);
    if (found == nullptr) throw std::logic_error("edit names node " + std::to_string(id) + ", which does not exist");
    return *found;
}

// Only unlinks the node from its parent; it stays in m_nodes, owned and findable by id.
void Dom::detach(DomNode& node) {
    if (node.parent == nullptr) return;
    std::erase(node.parent->children, &node);
    node.parent = nullptr;
}

// Destroys children before the node itself, since the loop reads the node's child list; the caller
// must detach first, or the parent keeps a dangling pointer.
void Dom::erase_subtree(DomNode& node) {
    for (DomNode* child : node.children) erase_subtree(*child);
    m_nodes.erase(node.id);
}

void Dom::apply(const EditBatch& edits) {
    // A fresh id is required: emplace would quietly keep an existing node under a repeated id, so
    // that case throws instead.
    auto create = [&](NodeId id, std::string tag, std::string text) {
        if (id == kNoNode || m_nodes.contains(id)) {
            throw std::logic_error("node " + std::to_string(id) + " created twice");
        }
        auto made = std::make_unique<DomNode>();
        made->id = id;
        made->tag = std::move(tag);
        made->text = std::move(text);
        m_nodes.emplace(id, std::move(made));
    };
    // Edits are applied one at a time; when one throws, those before it in the batch stay applied.
    for (const Edit& edit : edits) {
        std::visit(Overloaded{
                       [&](const CreateElement& e) { create(e.id, e.tag, ""); },
                       [&](const CreateText& e) { create(e.id, "#text", e.text); },
                       [&](const SetAttribute& e) { existing(e.id).attributes[e.name] = e.value; },
                       [&](const RemoveAttribute& e) { existing(e.id).attributes.erase(e.name); },
                       [&](const SetText& e) { existing(e.id).text = e.text; },
                       [&](const SetProperty& e) { existing(e.id).properties[e.name] = e.value; },
                       [&](const Insert& e) {
                           DomNode& parent = existing(e.parent);
                           DomNode& child = existing(e.id);
                           // Walks up from the new parent; meeting the child means the child is
                           // the parent or one of its ancestors, and inserting would form a cycle,
                           // so it throws before anything changes.
                           for (const DomNode* above = &parent; above != nullptr; above = above->parent) {
                               if (above == &child) throw std::logic_error("insert of a node into itself");
                           }
                           // Detaching first lets an Insert move a node that is already placed,
                           // even within the same parent.
                           detach(child);
                           auto place = parent.children.end();
                           if (e.before != kNoNode) {
                               // The before node is looked up after the detach, so naming the
                               // moved node itself, or an id with no node, ends up at the end and
                               // throws as not a child.
                               place = std::find(parent.children.begin(), parent.children.end(), node(e.before));
                               if (place == parent.children.end()) {
                                   throw std::logic_error("insert before " + std::to_string(e.before) +
                                                          ", which is not a child of " + std::to_string(e.parent));
                               }
                           }
                           parent.children.insert(place, &child);
                           child.parent = &parent;
                       },
                       [&](const Remove& e) {
                           // Removing destroys the whole subtree, and its ids are free to be
                           // created again.
                           DomNode& gone = existing(e.id);
                           if (&gone == m_body) throw std::logic_error("remove of the body");
                           detach(gone);
                           erase_subtree(gone);
                       },
                       [&](const Listen& e) { existing(e.id).listening.insert(e.event); },
                       [&](const EvaluateScript& e) { m_scripts.push_back(e.script); },
                   },
                   edit);
    }
}

}  // namespace larkspur::platform::ui::headless

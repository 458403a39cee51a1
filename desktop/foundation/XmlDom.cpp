/*
 * Loads XML into a pugixml tree, then reads, searches, edits and saves it through node handles.
 * Loading replaces the main document, so handles and search matches taken from the earlier one
 * must not be used afterwards. A search runs from BeginQuery through AddCondition, Search and
 * NextResult to EndQuery, sharing its tag, conditions and matches under one lock. Removed and
 * cloned nodes live on as copies in a second document, from which they can be appended again.
 */
#include "desktop/foundation/XmlDom.h"

#include "service/foundation/string_utils.h"
#include "platform/files.h"

#include <sstream>

namespace ovXML {
namespace {

// Default parsing drops comments; with this flag they become nodes, so they count as children when
// no tag is given and GetXml writes them out again.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments;

// Walks depth first, joining the pieces in document order with nothing between them: "x", a child
// holding "y", then "z" gives "xyz". Comments add nothing.
void AddDescendantText(Node node, std::string& text)
{
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
        text += node.value();
        return;
    }
    for (Node child : node.children()) AddDescendantText(child, text);
}

// The start node itself is not tested. A match is entered as well, so nested elements of the same
// tag are all found, the outer before the inner.
void CollectDescendants(Node node, const std::string& tag, NodeList& found)
{
    for (Node child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        if (tag == child.name()) found.push_back(child);
        CollectDescendants(child, tag, found);
    }
}

// Writes the text as it stands, so callers must pass it already escaped.
void AppendAttribute(std::string& out, const std::string& name, const std::string& text)
{
    out += " " + name + "=\"" + text + "\"";
}

}  // namespace

bool CXMLDOMInterface::LoadFile(const std::string& path, Node* root)
{
    std::lock_guard<std::mutex> hold(loadMutex_);
    std::string text;
    const int error = platform::read_file(path, text);
    // A read error passes length 0, so the old document is still replaced by an empty one and root
    // receives a null handle.
    const pugi::xml_parse_result parsed = document_.load_buffer(text.data(), error ? 0 : text.size(), kParseOptions);
    if (root) *root = document_.document_element();
    return !error && parsed;
}

bool CXMLDOMInterface::LoadXml(const std::string& xml, Node* root)
{
    const pugi::xml_parse_result parsed = document_.load_buffer(xml.data(), xml.size(), kParseOptions);
    if (root) *root = document_.document_element();
    return parsed && document_.document_element();
}

bool CXMLDOMInterface::GetXml(std::string& out) const
{
    if (!document_.first_child()) return false;
    std::ostringstream text;
    document_.save(text, "\t", pugi::format_default, pugi::encoding_utf8);
    out = text.str();
    return true;
}

void CXMLDOMInterface::BeginQuery(const std::string& tag)
{
    // The mutex is not recursive, so a thread must not begin a second search before ending its
    // first. EndQuery has to follow on the same thread, even when Search found nothing; until then
    // other threads wait here.
    queryMutex_.lock();
    queryTag_ = tag;
    conditions_.clear();
    matches_.clear();
    cursor_ = 0;
}

void CXMLDOMInterface::AddCondition(const std::string& attribute, const std::string& value)
{
    if (static_cast<int>(conditions_.size()) < kMaxConditions) conditions_.emplace_back(attribute, value);
}

bool CXMLDOMInterface::Search(Node node, Node* first)
{
    matches_.clear();
    cursor_ = 0;
    if (!node) return false;
    NodeList candidates;
    CollectDescendants(node, queryTag_, candidates);
    for (Node element : candidates) {
        bool meets = true;
        for (const auto& [name, value] : conditions_) {
            const pugi::xml_attribute attribute = element.attribute(name.c_str());
            // An absent attribute fails the condition even when the wanted value is empty; pugixml
            // would read it as an empty text, hence the separate test.
            if (!attribute || value != attribute.value()) {
                meets = false;
                break;
            }
        }
        if (!meets) continue;
        matches_.push_back(element);
        // The hundredth match empties the list and ends the search, so 99 is the most a caller can
        // step through; first is left untouched.
        if (static_cast<int>(matches_.size()) >= kMaxMatches) {
            matches_.clear();
            return false;
        }
    }
    if (matches_.empty()) return false;
    if (first) *first = matches_.front();
    return true;
}

bool CXMLDOMInterface::NextResult(Node* node)
{
    // Search already gave out match 0, so stepping starts at 1: with 3 matches this succeeds
    // twice. Subtracting 1 from the size instead would wrap round on an empty list.
    if (cursor_ + 1 >= matches_.size()) return false;
    ++cursor_;
    if (node) *node = matches_[cursor_];
    return true;
}

void CXMLDOMInterface::EndQuery()
{
    matches_.clear();
    conditions_.clear();
    queryTag_.clear();
    queryMutex_.unlock();
}

bool CXMLDOMInterface::GetNodeText(Node node, std::string& text)
{
    text.clear();
    if (!node) return false;
    AddDescendantText(node, text);
    return true;
}

bool CXMLDOMInterface::GetNodeName(Node node, std::string& name)
{
    name.clear();
    switch (node.type()) {
    case pugi::node_null: return false;
    case pugi::node_pcdata: name = "#text"; return true;
    case pugi::node_cdata: name = "#cdata-section"; return true;
    case pugi::node_comment: name = "#comment"; return true;
    case pugi::node_document: name = "#document"; return true;
    default: name = node.name(); return true;
    }
}

bool CXMLDOMInterface::GetAttribute(Node node, const std::string& name, std::string& value)
{
    value.clear();
    const pugi::xml_attribute attribute = node.attribute(name.c_str());
    if (!attribute) return false;
    value = attribute.value();
    return true;
}

bool CXMLDOMInterface::GetAttributeAt(Node node, int index, std::string& name, std::string& value)
{
    name.clear();
    value.clear();
    int i = 0;
    for (pugi::xml_attribute attribute : node.attributes()) {
        if (i++ != index) continue;
        name = attribute.name();
        value = attribute.value();
        return true;
    }
    return false;
}

bool CXMLDOMInterface::GetAttributeValueAt(Node node, int index, std::string& value)
{
    std::string name;
    return GetAttributeAt(node, index, name, value);
}

int CXMLDOMInterface::GetAttributeCount(Node node)
{
    int count = 0;
    for (pugi::xml_attribute attribute : node.attributes()) {
        (void)attribute;
        ++count;
    }
    return count;
}

NodeList CXMLDOMInterface::Select(Node node, const char* tag)
{
    NodeList list;
    if (!node) return list;
    try {
        // The expression may also select attributes; their entries have a null node and are
        // skipped.
        for (const pugi::xpath_node& selected : node.select_nodes(tag))
            if (selected.node()) list.push_back(selected.node());
    } catch (const pugi::xpath_exception&) {
        list.clear();  // not an expression: nothing selected
    }
    return list;
}

int CXMLDOMInterface::GetChildCount(Node node, const char* tag)
{
    if (tag) return static_cast<int>(Select(node, tag).size());
    int count = 0;
    for (Node child : node.children()) {
        (void)child;
        ++count;
    }
    return count;
}

bool CXMLDOMInterface::GetChild(Node node, Node* child, const char* tag, int index)
{
    *child = Node();
    if (!node || index < 0) return false;
    if (tag) {
        const NodeList selected = Select(node, tag);
        if (static_cast<size_t>(index) >= selected.size()) return false;
        *child = selected[index];
        return true;
    }
    int i = 0;
    for (Node c : node.children())
        if (i++ == index) {
            *child = c;
            break;
        }
    return true;
}

bool CXMLDOMInterface::GetChildList(Node node, const char* tag, NodeList& list)
{
    list.clear();
    if (!node) return false;
    if (tag) {
        list = Select(node, tag);
    } else {
        for (Node child : node.children()) list.push_back(child);
    }
    return true;
}

bool CXMLDOMInterface::SetAttribute(Node node, const std::string& name, const std::string& value)
{
    pugi::xml_attribute attribute = node.attribute(name.c_str());
    return attribute && attribute.set_value(value.c_str());
}

// Text, CDATA and comment nodes take the text as their own value. Any other node loses all its
// children, elements included, to one new text node, so handles to them become invalid. Pass the
// text unescaped, since pugixml escapes it on saving.
bool CXMLDOMInterface::SetNodeText(Node node, const std::string& text)
{
    if (!node) return false;
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata || node.type() == pugi::node_comment)
        return node.set_value(text.c_str());
    while (node.first_child()) node.remove_child(node.first_child());
    return node.append_child(pugi::node_pcdata).set_value(text.c_str());
}

bool CXMLDOMInterface::AppendChildNode(Node parent, Node& child)
{
    if (!parent || !child) return false;
    // pugixml moves nodes only within one document, so a node from another is copied and its
    // source stays where it was. Moving a node beneath itself fails, and child then keeps its
    // handle.
    Node appended = child.root() == parent.root() ? parent.append_move(child) : parent.append_copy(child);
    if (!appended) return false;
    child = appended;
    return true;
}

bool CXMLDOMInterface::RemoveChildNode(Node parent, Node& child)
{
    if (!parent || !child || child.parent() != parent) return false;
    // The copy comes first because remove_child destroys the node behind the handle. If copying
    // fails, the tree is unchanged. Loading does not empty detached_, so copies stay as long as
    // the wrapper.
    Node kept = detached_.append_copy(child);
    if (!kept || !parent.remove_child(child)) return false;
    child = kept;
    return true;
}

bool CXMLDOMInterface::CloneNodeDeep(Node node, Node& copy)
{
    copy = node ? detached_.append_copy(node) : Node();
    return static_cast<bool>(copy);
}

std::string CXMLDOMInterface::TextToHtml(const std::string& text)
{
    std::string html = quorvex::replace_all(text, " ", "&nbsp;");
    // The pair goes before its single characters; otherwise one "\r\n" would become two breaks.
    html = quorvex::replace_all(html, "\r\n", "<br>");
    html = quorvex::replace_all(html, "\r", "<br>");
    html = quorvex::replace_all(html, "\n", "<br>");
    return quorvex::replace_all(html, "\t", "&nbsp;&nbsp;&nbsp;");
}

// Not an exact inverse of TextToHtml: a tab comes back as three spaces, and every kind of line
// break as "\r\n".
std::string CXMLDOMInterface::HtmlToText(const std::string& html)
{
    return quorvex::replace_all(quorvex::replace_all(html, "&nbsp;", " "), "<br>", "\r\n");
}

std::string CXMLDOMInterface::EscapeXml(const std::string& text)
{
    // The ampersand must go first; replaced later, it would also hit the entities just inserted
    // and turn "<" into "&amp;lt;".
    std::string escaped = quorvex::replace_all(text, "&", "&amp;");
    escaped = quorvex::replace_all(escaped, "\"", "&quot;");
    escaped = quorvex::replace_all(escaped, "<", "&lt;");
    escaped = quorvex::replace_all(escaped, ">", "&gt;");
    return quorvex::replace_all(escaped, "'", "&apos;");
}

// Looks up each input character once and does not read inserted entities again, so unlike in
// EscapeXml the order of replacements does not matter.
std::string CXMLDOMInterface::EscapeXmlText(const std::string& text)
{
    static const std::pair<char, const char*> kTable[] = {
        {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'\'', "&apos;"}, {'"', "&quot;"}};
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        const char* replacement = nullptr;
        for (const auto& [from, to] : kTable)
            if (c == from) replacement = to;
        if (replacement) escaped += replacement;
        else escaped += c;
    }
    return escaped;
}

void CXMLDOMInterface::AppendBoolAttribute(std::string& out, const std::string& name, bool value)
{
    AppendAttribute(out, name, value ? "TRUE" : "FALSE");
}

void CXMLDOMInterface::AppendTextAttribute(std::string& out, const std::string& name, const std::string& value)
{
    AppendAttribute(out, name, EscapeXml(value));
}

void CXMLDOMInterface::AppendIntAttribute(std::string& out, const std::string& name, int value)
{
    AppendAttribute(out, name, std::to_string(value));
}

}  // namespace ovXML

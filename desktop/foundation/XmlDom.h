#pragma once
// A thin layer over pugixml with the node operations the desktop uses: load a file or a text, walk and
// edit nodes, search elements by tag and attribute values, and escape texts for XML and HTML. Texts are
// UTF-8. Nodes are handles into a wrapper's documents and stay valid while the wrapper and the node live;
// a null node is the empty handle.

#include <mutex>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

namespace ovXML {

using Node = pugi::xml_node;
using NodeList = std::vector<Node>;

class CXMLDOMInterface {
public:
    static constexpr int kMaxConditions = 50;
    static constexpr int kMaxMatches = 100;

    CXMLDOMInterface() = default;
    virtual ~CXMLDOMInterface() = default;
    CXMLDOMInterface(const CXMLDOMInterface&) = delete;
    CXMLDOMInterface& operator=(const CXMLDOMInterface&) = delete;

    // True when the file parsed and has a document element, which goes to root when given.
    bool LoadFile(const std::string& path, Node* root = nullptr);
    bool LoadXml(const std::string& xml, Node* root = nullptr);
    bool GetXml(std::string& out) const;  // the whole document; false when there is none
    Node DocumentElement() const { return document_.document_element(); }

    // A search: BeginQuery takes the wrapper's search lock until EndQuery; Search finds the descendant
    // elements of the tag whose attributes hold every condition's value, in document order. Search is
    // false without a match and when 100 or more match.
    void BeginQuery(const std::string& tag);
    void AddCondition(const std::string& attribute, const std::string& value);  // at most 50
    bool Search(Node node, Node* first);
    bool NextResult(Node* node);
    void EndQuery();

    // False, 0 or an empty text for a null node.
    static bool GetNodeText(Node node, std::string& text);  // all descendant text
    static bool GetNodeName(Node node, std::string& name);  // "#text", "#comment" and so on for non-elements
    static bool GetAttribute(Node node, const std::string& name, std::string& value);
    static bool GetAttributeAt(Node node, int index, std::string& name, std::string& value);
    static bool GetAttributeValueAt(Node node, int index, std::string& value);
    static int GetAttributeCount(Node node);
    // With a tag, the elements that the tag (an XPath expression) selects relative to the node; without,
    // all child nodes.
    static int GetChildCount(Node node, const char* tag);
    // With a tag, false when there is no index-th selected node; without, true even past the last child
    // (the child is then null).
    static bool GetChild(Node node, Node* child, const char* tag, int index);
    static bool GetChildList(Node node, const char* tag, NodeList& list);
    static bool SetAttribute(Node node, const std::string& name, const std::string& value);  // existing only
    static bool SetNodeText(Node node, const std::string& text);

    // Appends child under parent; a node of another document is copied, and child becomes the node that
    // now stands under parent.
    bool AppendChildNode(Node parent, Node& child);
    // Removes child from parent; child becomes a detached copy that the wrapper keeps.
    bool RemoveChildNode(Node parent, Node& child);
    // A deep copy, detached, kept by the wrapper.
    bool CloneNodeDeep(Node node, Node& copy);

    static std::string TextToHtml(const std::string& text);
    static std::string HtmlToText(const std::string& html);
    static std::string EscapeXml(const std::string& text);
    static std::string EscapeXmlText(const std::string& text);
    static void AppendBoolAttribute(std::string& out, const std::string& name, bool value);
    static void AppendTextAttribute(std::string& out, const std::string& name, const std::string& value);
    static void AppendIntAttribute(std::string& out, const std::string& name, int value);

private:
    static NodeList Select(Node node, const char* tag);

    pugi::xml_document document_;
    pugi::xml_document detached_;  // nodes handed out by RemoveChildNode and CloneNodeDeep
    std::mutex loadMutex_;
    std::mutex queryMutex_;
    std::string queryTag_;
    std::vector<std::pair<std::string, std::string>> conditions_;
    NodeList matches_;
    size_t cursor_ = 0;
};

}  // namespace ovXML

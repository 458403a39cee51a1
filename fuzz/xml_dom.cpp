// Any bytes as an XML document for the desktop's XML wrapper: parse, walk every node with the
// wrapper's reads, search, and write the document out again.

#include "desktop/foundation/XmlDom.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Walk(ovXML::Node node, int depth)
{
    std::string text, name, value;
    ovXML::CXMLDOMInterface::GetNodeText(node, text);
    ovXML::CXMLDOMInterface::GetNodeName(node, name);
    for (int i = 0; i < ovXML::CXMLDOMInterface::GetAttributeCount(node); ++i)
        ovXML::CXMLDOMInterface::GetAttributeAt(node, i, name, value);
    if (depth > 64) return;
    const int children = ovXML::CXMLDOMInterface::GetChildCount(node, nullptr);
    for (int i = 0; i < children; ++i) {
        ovXML::Node child;
        ovXML::CXMLDOMInterface::GetChild(node, &child, nullptr, i);
        Walk(child, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ovXML::CXMLDOMInterface xml;
    ovXML::Node root;
    if (!xml.LoadXml(std::string(reinterpret_cast<const char*>(data), size), &root)) return 0;
    Walk(root, 0);
    ovXML::Node found;
    xml.BeginQuery("Item");
    xml.AddCondition("name", "Main");
    xml.Search(root, &found);
    xml.EndQuery();
    std::string out;
    xml.GetXml(out);
    return 0;
}

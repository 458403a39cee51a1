#include "webmonitor/MonitorDocuments.h"

#include <pugixml.hpp>
#include <strings.h>

namespace vigilox {
namespace {

constexpr char kDocumentStart[] = "<?xml version=";
// A declaration nearer than this to the previous one belongs to the same document.
constexpr size_t kSplitFrom = 40;

bool same_name(const char* a, const char* b) { return ::strcasecmp(a, b) == 0; }

pugi::xml_node child_named(pugi::xml_node parent, const char* name)
{
    for (pugi::xml_node n : parent.children())
        if (n.type() == pugi::node_element && same_name(n.name(), name)) return n;
    return {};
}

std::string attribute_named(pugi::xml_node node, const char* name)
{
    for (pugi::xml_attribute a : node.attributes())
        if (same_name(a.name(), name)) return a.value();
    return {};
}

}  // namespace

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";

std::string CentreRequest() { return std::string(kDeclaration) + "<MCenter Action = \"1100\"></MCenter>"; }

std::string EscapeAttribute(const std::string& value)
{
    std::string out;
    for (const char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string RequestDocument(bool subscribe, int action, const std::string& corp, const std::string& para1)
{
    const std::string element = subscribe ? "Subscribe" : "Cancel";
    return std::string(kDeclaration) + "<" + element + ">\r\n<Info Action=\"" + std::to_string(action) +
           "\"  Type=\"AGENT\" Corp=\"" + EscapeAttribute(corp) + "\" Para1=\"" + EscapeAttribute(para1) +
           "\" />\r\n</" + element + ">";
}

CentreAnswer ParseCentreAnswer(const std::string& text)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8);
    // An unmatched end tag only warns: what was read before it stands.
    if (!parsed && parsed.status != pugi::status_end_element_mismatch) return {};

    // A lone top-level node becomes the top itself, so MCenter is only found beside the declaration.
    pugi::xml_node top = doc;
    if (doc.first_child() && !doc.first_child().next_sibling()) top = doc.first_child();
    const pugi::xml_node info = child_named(child_named(top, "MCenter"), "Info");
    if (!info) return {};
    return {true, attribute_named(info, "Action"), attribute_named(info, "ServerIP"), attribute_named(info, "ServerPort")};
}

std::vector<std::string> SplitDocuments(const std::string& text)
{
    if (text.find(kDocumentStart) == std::string::npos) return {text};
    // One pass over the frame: a frame may hold hundreds of thousands of short documents.
    std::vector<std::string> documents;
    size_t start = 0;
    for (;;) {
        const size_t next =
            text.size() - start > kSplitFrom ? text.find(kDocumentStart, start + kSplitFrom) : std::string::npos;
        if (next == std::string::npos) break;
        documents.push_back(text.substr(start, next - start));
        start = next;
    }
    documents.push_back(text.substr(start));
    return documents;
}

}  // namespace vigilox

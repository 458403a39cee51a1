/*
 * Checks the XML wrapper over small in-memory documents: loading and walking, searching, editing,
 * and converting text to and from markup. Walking, attribute and conversion calls are static and
 * work on a node or string alone, while loading, queries, cloning, appending, removing and output
 * go through one CXMLDOMInterface object. A query runs in a fixed order: BeginQuery, any
 * conditions, Search for the first match, NextResult for the others, then EndQuery before the next
 * query begins.
 */
#include "desktop/foundation/XmlDom.h"

#include <gtest/gtest.h>

namespace {

using ovXML::CXMLDOMInterface;
using ovXML::Node;

// The line breaks and indentation between the tags must not count as children. The third item sits
// inside group, so a walk of root's direct children misses it while a search finds it.
const char* const kDocument = R"(<root>
  <item name="a" kind="x">first<b>bold</b></item>
  <!-- a comment -->
  <item name="b" kind="x"/>
  <group><item name="c" kind="y"/></group>
</root>)";

TEST(XmlDom, LoadsWalksAndReadsNodes)
{
    CXMLDOMInterface xml;
    Node root;
    ASSERT_TRUE(xml.LoadXml(kDocument, &root));
    EXPECT_EQ(CXMLDOMInterface::GetChildCount(root, nullptr), 4);  // the comment counts
    EXPECT_EQ(CXMLDOMInterface::GetChildCount(root, "item"), 2);
    Node child;
    // Without a name, an index past the end still returns true and leaves the node empty, so the
    // caller has to test the node too. With a name, as below, the same miss returns false.
    EXPECT_TRUE(CXMLDOMInterface::GetChild(root, &child, nullptr, 9));
    EXPECT_FALSE(child);
    EXPECT_FALSE(CXMLDOMInterface::GetChild(root, &child, "item", 2));
    ASSERT_TRUE(CXMLDOMInterface::GetChild(root, &child, "item", 0));
    std::string text;
    EXPECT_TRUE(CXMLDOMInterface::GetNodeText(child, text));
    EXPECT_EQ(text, "firstbold");
    EXPECT_TRUE(CXMLDOMInterface::GetAttribute(child, "kind", text));
    EXPECT_EQ(text, "x");
    EXPECT_FALSE(CXMLDOMInterface::GetAttribute(child, "missing", text));
    EXPECT_EQ(CXMLDOMInterface::GetAttributeCount(child), 2);
    std::string name;
    EXPECT_TRUE(CXMLDOMInterface::GetAttributeAt(child, 1, name, text));
    EXPECT_EQ(name + "=" + text, "kind=x");
    // Counted without a name, index 1 is the comment, since it stands between the two items.
    CXMLDOMInterface::GetChild(root, &child, nullptr, 1);
    EXPECT_TRUE(CXMLDOMInterface::GetNodeName(child, name));
    EXPECT_EQ(name, "#comment");
    EXPECT_FALSE(CXMLDOMInterface::GetNodeText(Node(), text));
    EXPECT_FALSE(xml.LoadXml("<broken>", &root));
}

TEST(XmlDom, SearchesByTagAndConditions)
{
    CXMLDOMInterface xml;
    Node root;
    ASSERT_TRUE(xml.LoadXml(kDocument, &root));
    Node found;
    std::string name;
    xml.BeginQuery("item");
    EXPECT_TRUE(xml.Search(root, &found));  // no conditions: every descendant item
    // Search has already delivered the first match, so counting starts at 1 and NextResult adds
    // the other two.
    int count = 1;
    while (xml.NextResult(&found)) ++count;
    EXPECT_EQ(count, 3);
    xml.EndQuery();

    xml.BeginQuery("item");
    xml.AddCondition("kind", "y");
    ASSERT_TRUE(xml.Search(root, &found));
    CXMLDOMInterface::GetAttribute(found, "name", name);
    EXPECT_EQ(name, "c");
    EXPECT_FALSE(xml.NextResult(&found));
    xml.EndQuery();

    std::string many = "<r>";
    for (int i = 0; i < 100; ++i) many += "<e/>";
    ASSERT_TRUE(xml.LoadXml(many + "</r>", &root));
    xml.BeginQuery("e");
    // With 100 matches Search itself returns false, rather than handing out a first result.
    EXPECT_FALSE(xml.Search(root, &found));
    xml.EndQuery();
}

TEST(XmlDom, EditsNodes)
{
    CXMLDOMInterface xml;
    Node root;
    ASSERT_TRUE(xml.LoadXml("<r><a x=\"1\"/><b/></r>", &root));
    Node a = root.child("a");
    // SetAttribute changes only an attribute that exists: y is refused and not created, so the
    // count stays 1.
    EXPECT_FALSE(CXMLDOMInterface::SetAttribute(a, "y", "2"));
    EXPECT_EQ(CXMLDOMInterface::GetAttributeCount(a), 1);
    EXPECT_TRUE(CXMLDOMInterface::SetAttribute(a, "x", "3"));
    EXPECT_TRUE(CXMLDOMInterface::SetNodeText(a, "t<&>"));
    Node copy;
    ASSERT_TRUE(xml.CloneNodeDeep(a, copy));
    Node b = root.child("b");
    ASSERT_TRUE(xml.AppendChildNode(b, copy));
    Node removed = a;
    // The clone already hangs under b, so removing the original leaves it in place. The removed
    // node can still be read afterwards.
    ASSERT_TRUE(xml.RemoveChildNode(root, removed));
    std::string name;
    EXPECT_TRUE(CXMLDOMInterface::GetNodeName(removed, name));
    EXPECT_EQ(name, "a");
    std::string out;
    ASSERT_TRUE(xml.GetXml(out));
    // Two tabs because the copy is two levels below r.
    EXPECT_NE(out.find("<b>\n\t\t<a x=\"3\">t&lt;&amp;&gt;</a>"), std::string::npos) << out;
    EXPECT_EQ(out.find("<r>\n\t<a"), std::string::npos) << out;
}

TEST(XmlDom, TextConversions)
{
    // The round trip is not exact: the tab returns as three spaces and the line feed as a carriage
    // return and line feed.
    EXPECT_EQ(CXMLDOMInterface::HtmlToText(CXMLDOMInterface::TextToHtml("a\tb\nc")), "a   b\r\nc");
    EXPECT_EQ(CXMLDOMInterface::TextToHtml("a b\r\nc\r"), "a&nbsp;b<br>c<br>");
    // An ampersand is escaped even where it begins an entity, so escaping a text twice changes it
    // again.
    EXPECT_EQ(CXMLDOMInterface::EscapeXml("&amp;\"<>'"), "&amp;amp;&quot;&lt;&gt;&apos;");
    EXPECT_EQ(CXMLDOMInterface::EscapeXmlText("&amp;\"<>'"), "&amp;amp;&quot;&lt;&gt;&apos;");
    EXPECT_EQ(CXMLDOMInterface::EscapeXmlText("plain"), "plain");
    // Each append adds its own leading space and leaves the tag open.
    std::string out = "<e";
    CXMLDOMInterface::AppendBoolAttribute(out, "on", true);
    CXMLDOMInterface::AppendTextAttribute(out, "t", "a\"b");
    CXMLDOMInterface::AppendIntAttribute(out, "n", -3);
    EXPECT_EQ(out, "<e on=\"TRUE\" t=\"a&quot;b\" n=\"-3\"");
}

}  // namespace

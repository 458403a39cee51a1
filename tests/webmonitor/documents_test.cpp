/*
 * Pins down the bytes and texts exchanged with the monitor peers, without opening a connection.
 * Outgoing requests are compared character for character and then framed with a four-byte length,
 * low byte first. Incoming text is checked in two ways: the centre's answer is parsed into its
 * fields, and a server frame is split into the documents it carries.
 */
#include "webmonitor/CMonitorSocket.h"
#include "webmonitor/MonitorDocuments.h"

#include <gtest/gtest.h>

namespace vigilox {
namespace {

TEST(MonitorFrames, CentreRequestIsSeventySixBytesInAnEightyByteFrame)
{
    const std::string request = CentreRequest();
    // The declaration with its line end is 41 characters and the element 35, together 76, or 0x4C;
    // the header adds four.
    ASSERT_EQ(request.size(), 76u);
    EXPECT_EQ(request, "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<MCenter Action = \"1100\"></MCenter>");
    const std::string frame = EncodeFrame(request);
    ASSERT_EQ(frame.size(), 80u);
    // The explicit length 4 is needed because the header contains zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(frame.substr(0, 4), std::string("\x4C\x00\x00\x00", 4));
}

TEST(MonitorFrames, RequestDocumentsAsThePeerReadsThem)
{
    struct row {
        bool subscribe;
        int action;
        std::string corp, para1, expected;
    };
    // The flag selects the Subscribe or Cancel element. The two spaces before Type and the one
    // before the closing slash are part of the exact text compared.
    const row rows[] = {
        {true, 2100, "abc", "abc",
         "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<Subscribe>\r\n<Info Action=\"2100\"  Type=\"AGENT\" "
         "Corp=\"abc\" Para1=\"abc\" />\r\n</Subscribe>"},
        {false, 3400, "corp", "1001",
         "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<Cancel>\r\n<Info Action=\"3400\"  Type=\"AGENT\" "
         "Corp=\"corp\" Para1=\"1001\" />\r\n</Cancel>"},
        // A page's quotation mark or ampersand cannot end the attribute or start markup.
        {true, 2200, "a\"b", "x&<y",
         "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<Subscribe>\r\n<Info Action=\"2200\"  Type=\"AGENT\" "
         "Corp=\"a&quot;b\" Para1=\"x&amp;&lt;y\" />\r\n</Subscribe>"},
    };
    for (const row& r : rows) EXPECT_EQ(RequestDocument(r.subscribe, r.action, r.corp, r.para1), r.expected);

    const std::string frame = EncodeFrame(RequestDocument(true, 2100, "abc", "abc"));
    // The payload is 127 bytes, 0x7F in the header, plus the four header bytes.
    ASSERT_EQ(frame.size(), 131u);
    EXPECT_EQ(frame.substr(0, 4), std::string("\x7F\x00\x00\x00", 4));
}

TEST(MonitorFrames, CentreAnswers)
{
    const std::string decl = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";
    struct row {
        std::string text;
        bool found;
        std::string action, ip, port;
    };
    // Element and attribute names match in any case. An Info element without some attributes still
    // counts as found and leaves those fields empty; a missing Info, broken text or empty text is
    // not found.
    const row rows[] = {
        {decl + "<MCenter><Info Action=\"1101\" ServerIP=\"127.0.0.1\" ServerPort=\"4000\"/></MCenter>", true,
         "1101", "127.0.0.1", "4000"},
        {decl + "<mcenter><INFO action=\"1101\" SERVERIP=\"10.1.2.3\" serverport=\"99\"/></mcenter>", true, "1101",
         "10.1.2.3", "99"},
        {decl + "<MCenter><Info Action=\"1102\"/></MCenter>", true, "1102", "", ""},
        {decl + "<MCenter><Info ServerIP=\"1.2.3.4\"/></MCenter>", true, "", "1.2.3.4", ""},
        // Without the declaration beside it, MCenter is the top itself and is not found.
        {"<MCenter><Info Action=\"1101\" ServerIP=\"1.2.3.4\" ServerPort=\"1\"/></MCenter>", false, "", "", ""},
        {decl + "<MCenter></MCenter>", false, "", "", ""},
        {"not xml at all", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const row& r : rows) {
        const CentreAnswer a = ParseCentreAnswer(r.text);
        EXPECT_EQ(a.found, r.found) << r.text;
        EXPECT_EQ(a.action, r.action) << r.text;
        EXPECT_EQ(a.server_ip, r.ip) << r.text;
        EXPECT_EQ(a.server_port, r.port) << r.text;
    }
}

TEST(MonitorFrames, FramesSplitIntoTheirDocuments)
{
    const std::string decl = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";
    const std::string one = decl + "<Agent Name=\"1001\" State=\"2\"/>";
    const std::string two = decl + "<Agent Name=\"1002\" State=\"3\"/>";
    // The declaration here is 19 characters, so 20 fillers make 39, one below the length at which
    // a following declaration starts a new document. One more character makes 40 and the split
    // happens.
    const std::string short39 = "<?xml version=\"1\"?>" + std::string(39 - 19, 'x');
    const std::string short40 = short39 + "x";
    struct row {
        std::string frame;
        std::vector<std::string> documents;
    };
    // In the second row the four characters of "head" are too short to stand alone, so the
    // declaration after them does not split.
    const row rows[] = {
        {one + two, {one, two}},
        {"head" + one + two, {"head" + one, two}},
        {"<Agent/>", {"<Agent/>"}},
        // A document shorter than 40 characters goes with the next, first or not.
        {"<?xml version=\"1\"?><a/>" + two, {"<?xml version=\"1\"?><a/>" + two}},
        {one + short39 + two, {one, short39 + two}},
        {one + short40 + two + one, {one, short40, two, one}},
        {one + one.substr(0, 20), {one, one.substr(0, 20)}},  // the last may be short
    };
    for (const row& r : rows) EXPECT_EQ(SplitDocuments(r.frame), r.documents) << r.frame;

    std::string many;
    // Odd positions hold the first text and even ones the second, so neighbours differ: 4998 is
    // even and gives two, 4999 gives one. A merged or dropped document would change the count.
    for (int i = 0; i < 5000; ++i) many += i % 2 ? one : two;
    const std::vector<std::string> documents = SplitDocuments(many);
    ASSERT_EQ(documents.size(), 5000u);
    EXPECT_EQ(documents[4998], two);
    EXPECT_EQ(documents[4999], one);
}

}  // namespace
}  // namespace vigilox

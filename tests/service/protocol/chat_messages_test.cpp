/*
 * Pins the wire layout of the chat, statistics and upload messages by comparing them with
 * hand-written bytes. Each vector starts with the class and type as two little-endian 4-byte
 * numbers, followed by the fields, with texts ending in a NUL. The tests encode a filled message
 * against its vector, or decode a vector and compare the fields. They also cut vectors short, to
 * show where decoding may stop and where it must fail.
 */
#include "service/protocol/chat_messages.h"
#include "service/protocol/message_dump.h"

#include "service/protocol/message_bytes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// "a1" to "b2": "你好", which travels in the wire code page.
const std::string kChatBody("a1\0" "b2\0" "\xC4\xE3\xBA\xC3\0", 11);
// The explicit lengths keep the embedded NULs, at which a plain literal conversion would stop. The
// whole vector is 8 header bytes plus 11 body bytes.
const std::string kClientTextChat = std::string("\x07\0\0\0" "\xB2\0\0\0", 8) + kChatBody;
const std::string kTextTextChat = std::string("\x11\0\0\0" "\xB3\0\0\0", 8) + kChatBody;

// class 3, type 125: an empty block; 1, 1, ""; 1; 1, "", "t"; 0; "r"; "x".
const std::string kStatProcess("\x03\0\0\0" "\x7D\0\0\0" "\0\0\0\0"
                               "\x01\0\0\0" "\x01\0\0\0" "\0"
                               "\x01\0\0\0"
                               "\x01\0\0\0" "\0" "t\0"
                               "\0\0\0\0"
                               "r\0"
                               "x\0",
                               40);

}  // namespace

TEST(ChatMessages, EncodedSizesOfFreshMessages)
{
    const SIPCCMsg_Client_LoginToText login;
    const SIPCCMsg_Client_LogoutFromText logout;
    const SIPCCMsg_Client_TextChat chat;
    const SIPCCMsg_Text_TextChat delivered;
    const SIPCCMsg_Collect_StatProcess stat;
    const SIPCCMsg_FileTransfer_UploadRequest upload;
    struct size_case {
        const char* name;
        const SIPCCMessage* message;
        int32_t size;
    };
    // An empty text still costs its NUL, so a login is 8 + 1 bytes and a chat 8 + 3. StatProcess
    // needs 37 bytes with all texts empty, plus 3 because version starts as "1.0".
    const size_case cases[] = {
        {"LoginToText", &login, 9},    {"LogoutFromText", &logout, 9}, {"Client_TextChat", &chat, 11},
        {"Text_TextChat", &delivered, 11}, {"StatProcess", &stat, 37 + 3}, {"UploadRequest", &upload, 12},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message->EncodedLength(), c.size);
        EXPECT_EQ(encoded(*c.message).size(), static_cast<size_t>(c.size));
    }
}

TEST(ChatMessages, TextChatBytesInBothDirections)
{
    SIPCCMsg_Client_TextChat sent;
    sent.Sender = "a1";
    sent.Receiver = "b2";
    sent.ChatWords = "你好";
    EXPECT_EQ(encoded(sent), kClientTextChat);

    SIPCCMsg_Text_TextChat delivered;
    ASSERT_TRUE(decode_exact(delivered, kTextTextChat, kTextTextChat.size()));
    EXPECT_EQ(delivered.msgClass, quorvex::Class_TextChat);
    EXPECT_EQ(delivered.msgType, quorvex::Type_Text_TextChat);
    EXPECT_EQ(delivered.Sender, "a1");
    EXPECT_EQ(delivered.Receiver, "b2");
    EXPECT_EQ(delivered.ChatWords, "你好");

    // The chat has no optional tail: even the bare header, 8 bytes, is malformed. Cuts at 10, 13
    // and 18 each drop just the NUL of one text.
    expect_malformed_cuts(SIPCCMsg_Text_TextChat(), kTextTextChat, {7, 8, 10, 13, 18});
}

TEST(ChatMessages, TextChatDumpsUnderEachOwnName)
{
    SIPCCMsg_Client_TextChat sent;
    SIPCCMsg_Text_TextChat delivered;
    sent.Sender = delivered.Sender = "a1";
    sent.Receiver = delivered.Receiver = "b2";
    sent.ChatWords = delivered.ChatWords = "hi there";
    // Names are padded to the longest one, ChatWords, and the last line has no newline.
    const std::string lines = "Sender    = a1\nReceiver  = b2\nChatWords = hi there";
    EXPECT_EQ(quorvex::message_to_string(sent), "SIPCCMsg_Client_TextChat\n" + lines);
    EXPECT_EQ(quorvex::message_to_string(delivered), "SIPCCMsg_Text_TextChat\n" + lines);
}

TEST(ChatMessages, TextChannelSignInAndOut)
{
    SIPCCMsg_Client_LoginToText login;
    login.UserName = "agent1";
    EXPECT_EQ(encoded(login), std::string("\x07\0\0\0" "\xB0\0\0\0" "agent1\0", 15));
    EXPECT_EQ(quorvex::message_to_string(login), "SIPCCMsg_Client_LoginToText\nUserName = agent1");

    SIPCCMsg_Client_LogoutFromText logout;
    logout.UserName = "agent1";
    EXPECT_EQ(encoded(logout), std::string("\x07\0\0\0" "\xB1\0\0\0" "agent1\0", 15));
    // Logout has the same single field as login but gives no dump text, even with UserName set.
    EXPECT_EQ(quorvex::message_to_string(logout), "");
    expect_malformed_cuts(SIPCCMsg_Client_LogoutFromText(), encoded(logout), {8, 14});
}

TEST(ChatMessages, StatProcessStopsAtEachGroup)
{
    SIPCCMsg_Collect_StatProcess m;
    m.value1 = m.value2 = m.value3 = m.value4 = 1;
    // The default "1.0" would add 3 bytes and no longer match the vector.
    m.version.clear();
    m.tableName = "t";
    m.recordText = "r";
    m.text2 = "x";
    EXPECT_EQ(encoded(m), kStatProcess);
    EXPECT_EQ(m.Dump(), "");

    struct cut_case {
        size_t length;
        int32_t value1;
        int32_t value3;
        int32_t value4;
        const char* version;
        const char* tableName;
        const char* recordText;
        const char* text2;
    };
    // Each length ends a group, and fields beyond it keep their defaults. At 25 version is still
    // "1.0"; at 32 the empty text on the wire has replaced it. Bytes 32 to 36 hold a number that
    // no column shows, so those two rows match.
    const cut_case cases[] = {
        {12, 0, 0, 0, "1.0", "", "", ""}, {21, 1, 0, 0, "1.0", "", "", ""}, {25, 1, 1, 0, "1.0", "", "", ""},
        {32, 1, 1, 1, "", "t", "", ""},   {36, 1, 1, 1, "", "t", "", ""},   {38, 1, 1, 1, "", "t", "r", ""},
        {40, 1, 1, 1, "", "t", "r", "x"},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.length);
        SIPCCMsg_Collect_StatProcess d;
        ASSERT_TRUE(decode_exact(d, kStatProcess, c.length));
        EXPECT_EQ(d.value1, c.value1);
        // value1 and value2 arrive in the same group and are both 1 in the vector, so one column
        // serves both.
        EXPECT_EQ(d.value2, c.value1);
        EXPECT_EQ(d.value3, c.value3);
        EXPECT_EQ(d.value4, c.value4);
        EXPECT_EQ(d.version, c.version);
        EXPECT_EQ(d.tableName, c.tableName);
        EXPECT_EQ(d.recordText, c.recordText);
        EXPECT_EQ(d.text2, c.text2);
    }
    // These lengths fall inside a group. At 20, value1 and value2 are complete but the NUL of
    // text1 is missing, so the group fails as a whole.
    expect_malformed_cuts(SIPCCMsg_Collect_StatProcess(), kStatProcess, {11, 14, 20, 23, 27, 31, 34, 37, 39});
}

TEST(ChatMessages, StatProcessBlockBytesComeBeforeTheTail)
{
    // The block length 2 covers the bytes 01 00, so the block ends at 8 + 4 + 2 = 14; the
    // remaining 4 bytes are value1 alone.
    const std::string bytes("\x03\0\0\0" "\x7D\0\0\0" "\x02\0\0\0" "\x01\x00" "\x05\0\0\0", 18);
    SIPCCMsg_Collect_StatProcess cut_in_group;
    EXPECT_FALSE(decode_exact(cut_in_group, bytes, 18));  // value2 and text1 missing after value1

    SIPCCMsg_Collect_StatProcess m;
    ASSERT_TRUE(decode_exact(m, bytes, 14));
    EXPECT_EQ(m.dataBlock, std::string("\x01\x00", 2));

    m.value1 = m.value2 = m.value3 = 3;
    m.text1 = "x";
    // Releasing resets the block and the group right after it, but leaves value3 and version as
    // they were.
    m.ReleaseBuffers();
    EXPECT_EQ(m.dataBlock, "");
    EXPECT_EQ(m.value1, 0);
    EXPECT_EQ(m.value2, 0);
    EXPECT_EQ(m.text1, "");
    EXPECT_EQ(m.value3, 3);
    EXPECT_EQ(m.version, "1.0");
}

TEST(ChatMessages, StartUploadDecodesWithTheUploadRequestLayout)
{
    const std::string bytes("\x3C\0\0\0" "\x39\x03\0\0" "a1\0" "2024010100-2024010112\0" "ops@example.com\0" "u\0", 51);
    SIPCCMsg_FileTransfer_UploadRequest m;
    ASSERT_TRUE(decode_exact(m, bytes, bytes.size()));
    EXPECT_EQ(m.msgClass, quorvex::Class_FileTransfer);
    EXPECT_EQ(m.msgType, quorvex::Type_FileTransfer_StartUpload);
    EXPECT_EQ(m.agentId, "a1");
    EXPECT_EQ(m.description, "2024010100-2024010112");
    EXPECT_EQ(m.address, "ops@example.com");
    EXPECT_EQ(m.uploadText, "u");
    EXPECT_EQ(encoded(m), bytes);
    // The fields end at 11, 33, 49 and 51. Stopping at any of the first three still fails, as all
    // four texts are required.
    expect_malformed_cuts(SIPCCMsg_FileTransfer_UploadRequest(), bytes, {10, 11, 33, 49, 50});
}

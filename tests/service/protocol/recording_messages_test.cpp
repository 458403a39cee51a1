/*
 * Checks the wire form and dumps of the four recording messages of class 42 against bytes written
 * out by hand. Each encoder writes the complete message, including empty or zero trailing fields,
 * while the decoder also accepts messages that end at certain stop points and leaves the later
 * fields at their defaults. The tests therefore encode once, decode the same bytes at each stop
 * point, and then try cuts that must be refused.
 */
#include "service/protocol/recording_messages.h"

#include "service/protocol/message_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// class 42, type 503, written out by hand: "i1", nSeq 3, "pa", nPort 40000; 5; 6.
const std::string kQueryPortConf = std::string(
    "\x2A\0\0\0" "\xF7\x01\0\0"
    "i1\0" "\x03\0\0\0" "pa\0" "\x40\x9C\0\0"
    "\x05\0\0\0"
    "\x06\0\0\0",
    30);

// class 42, type 504: "i", nSeq 1, "p", "o", "s", "r"; "n"; "m", "g"; "h", RecordMode 2; callType 3.
const std::string kRecordStart = std::string(
    "\x2A\0\0\0" "\xF8\x01\0\0"
    "i\0" "\x01\0\0\0" "p\0" "o\0" "s\0" "r\0"
    "n\0"
    "m\0" "g\0"
    "h\0" "\x02\0\0\0"
    "\x03\0\0\0",
    38);

}  // namespace

TEST(RecordingMessages, QueryPortConfStopPoints)
{
    SIPCCMsg_Record_AgentRecordQueryPortConf m;
    m.strInvokeID = "i1";
    m.nSeq = 3;
    m.strPresideAgentAccount = "pa";
    m.nPort = 40000;
    m.confValue1 = 5;
    m.confValue2 = 6;
    EXPECT_EQ(encoded(m), kQueryPortConf);

    struct cut_case {
        size_t length;
        int32_t confValue1;
        int32_t confValue2;
    };
    // Bytes 22 to 25 hold confValue1 and 26 to 29 confValue2. Ending right before either one is
    // accepted and leaves it 0, whereas 24 or 29 bytes, which end inside one, are malformed.
    for (const cut_case& c : {cut_case{22, 0, 0}, cut_case{26, 5, 0}, cut_case{30, 5, 6}}) {
        SCOPED_TRACE(c.length);
        SIPCCMsg_Record_AgentRecordQueryPortConf d;
        ASSERT_TRUE(decode_exact(d, kQueryPortConf, c.length));
        EXPECT_EQ(d.strInvokeID, "i1");
        EXPECT_EQ(d.nSeq, 3);
        EXPECT_EQ(d.strPresideAgentAccount, "pa");
        EXPECT_EQ(d.nPort, 40000);
        EXPECT_EQ(d.confValue1, c.confValue1);
        EXPECT_EQ(d.confValue2, c.confValue2);
    }
    // nPort is always read: a cut before it is malformed.
    expect_malformed_cuts(SIPCCMsg_Record_AgentRecordQueryPortConf(), kQueryPortConf, {8, 10, 13, 17, 18, 20, 24, 29});
}

TEST(RecordingMessages, QueryPortAsTheServiceSendsIt)
{
    // class 42, type 502: "i1", nSeq 3, "pa", then the empty list's count and a zero flag.
    const std::string sent("\x2A\0\0\0" "\xF6\x01\0\0" "i1\0" "\x03\0\0\0" "pa\0" "\0\0\0\0" "\0", 23);
    // mediaDescription and queryFlag stay untouched, yet both are encoded: an empty list still
    // takes its 4-byte count, and the flag its one byte.
    SIPCCMsg_Record_AgentRecordQueryPort m;
    m.strInvokeID = "i1";
    m.nSeq = 3;
    m.strPresideAgentAccount = "pa";
    EXPECT_EQ(encoded(m), sent);

    // The same with [c=G729] and flag 1.
    const std::string full("\x2A\0\0\0" "\xF6\x01\0\0" "i1\0" "\x03\0\0\0" "pa\0" "\0\0\0\x01" "c\0" "G729\0" "\x01", 30);
    struct cut_case {
        size_t length;
        size_t pairs;
        int queryFlag;
    };
    // 18 ends before the list and 29 between the list and the flag. The one pair fills bytes 22 to
    // 28: "c" and "G729", each with its NUL.
    for (const cut_case& c : {cut_case{18, 0, 0}, cut_case{29, 1, 0}, cut_case{30, 1, 1}}) {
        SCOPED_TRACE(c.length);
        SIPCCMsg_Record_AgentRecordQueryPort d;
        ASSERT_TRUE(decode_exact(d, full, c.length));
        EXPECT_EQ(d.strPresideAgentAccount, "pa");
        EXPECT_EQ(d.mediaDescription.Pairs().size(), c.pairs);
        EXPECT_EQ(d.queryFlag, c.queryFlag);
    }

    // A list that runs past the end leaves the flag unread.
    std::string broken = full;
    // Byte 21 is the low byte of the count, which is in network order, so the list now claims two
    // pairs. Only the flag byte is left after the first pair, and it cannot form a second.
    broken[21] = '\x02';
    SIPCCMsg_Record_AgentRecordQueryPort d;
    EXPECT_FALSE(decode_exact(d, broken, broken.size()));
    EXPECT_EQ(d.queryFlag, 0);
    // The first three cuts hit mandatory fields. 20 falls inside the list's count, and 24 comes
    // after the pair's first text but before its second, so the pair is incomplete.
    expect_malformed_cuts(SIPCCMsg_Record_AgentRecordQueryPort(), full, {10, 14, 17, 20, 24});
}

TEST(RecordingMessages, RecordStartStopPoints)
{
    // One-letter texts, different for each field, make a swapped pair visible in the bytes and
    // keep the offsets easy to count.
    SIPCCMsg_Record_AgentRecordStart m;
    m.strInvokeID = "i";
    m.nSeq = 1;
    m.strPresideAgentAccount = "p";
    m.strOpTalkingAgentAccount = "o";
    m.strStartTime = "s";
    m.strRecServerSymbol = "r";
    m.strPresideAgentNickname = "n";
    m.strOpTalkingAgentNickname = "m";
    m.strManagerid = "g";
    m.PresidePhoneNo = "h";
    m.RecordMode = 2;
    m.callType = 3;
    EXPECT_EQ(encoded(m), kRecordStart);

    struct cut_case {
        size_t length;
        const char* nickname;
        const char* managerid;
        const char* phone;
        int32_t RecordMode;
        int32_t callType;
    };
    // The trailing fields come in groups: the presiding agent's nickname, then the other nickname
    // with strManagerid, then the phone number with RecordMode, then callType. These lengths end
    // where a group does, so 28 already includes strManagerid and 34 includes RecordMode.
    const cut_case cases[] = {
        {22, "", "", "", 0, 0},  // after strRecServerSymbol
        {24, "n", "", "", 0, 0},
        {28, "n", "g", "", 0, 0},
        {34, "n", "g", "h", 2, 0},  // after RecordMode
        {38, "n", "g", "h", 2, 3},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.length);
        SIPCCMsg_Record_AgentRecordStart d;
        ASSERT_TRUE(decode_exact(d, kRecordStart, c.length));
        EXPECT_EQ(d.strRecServerSymbol, "r");
        EXPECT_EQ(d.strPresideAgentNickname, c.nickname);
        EXPECT_EQ(d.strManagerid, c.managerid);
        EXPECT_EQ(d.PresidePhoneNo, c.phone);
        EXPECT_EQ(d.RecordMode, c.RecordMode);
        EXPECT_EQ(d.callType, c.callType);
    }
    // The first four cuts damage mandatory fields. The others fall inside an optional field, such
    // as 23 before the nickname's NUL or 36 halfway through callType.
    expect_malformed_cuts(SIPCCMsg_Record_AgentRecordStart(), kRecordStart, {8, 11, 15, 21, 23, 25, 27, 29, 31, 33, 36});
}

TEST(RecordingMessages, RecordStopAsTheServiceSendsIt)
{
    // class 42, type 505: "i1", nSeq 3, "t", "pa", then a zero byte and five empty strings.
    const std::string sent("\x2A\0\0\0" "\xF9\x01\0\0" "i1\0" "\x03\0\0\0" "t\0" "pa\0" "\0" "\0\0\0\0\0", 26);
    SIPCCMsg_Record_AgentRecordStop m;
    m.strInvokeID = "i1";
    m.nSeq = 3;
    m.stopTime = "t";
    m.strPresideAgentAccount = "pa";
    EXPECT_EQ(encoded(m), sent);

    const std::string full("\x2A\0\0\0" "\xF9\x01\0\0" "i1\0" "\x03\0\0\0" "t\0" "pa\0" "\x01" "e1\0" "e2\0" "e3\0"
                           "e4\0" "e5\0",
                           36);
    struct cut_case {
        size_t length;
        int extFlag;
        const char* extText1;
        const char* extText5;
    };
    // After the mandatory part, which ends at 20, the flag may come alone (21) or with extText1
    // (24). The remaining four texts are accepted only together, which gives 36.
    for (const cut_case& c : {cut_case{20, 0, "", ""}, cut_case{21, 1, "", ""}, cut_case{24, 1, "e1", ""},
                              cut_case{36, 1, "e1", "e5"}}) {
        SCOPED_TRACE(c.length);
        SIPCCMsg_Record_AgentRecordStop d;
        ASSERT_TRUE(decode_exact(d, full, c.length));
        EXPECT_EQ(d.strPresideAgentAccount, "pa");
        EXPECT_EQ(d.extFlag, c.extFlag);
        EXPECT_EQ(d.extText1, c.extText1);
        EXPECT_EQ(d.extText5, c.extText5);
    }
    // 27 is a cut between two complete texts, right after "e2", and is still malformed: once the
    // text after extText1 is present, the rest must follow.
    expect_malformed_cuts(SIPCCMsg_Record_AgentRecordStop(), full, {10, 14, 16, 19, 22, 26, 27, 35});
}

// Each stated size is the length of the message with its texts empty plus what the row adds, so a
// field added to a message changes the first number. Every text counts its NUL even when empty.
TEST(RecordingMessages, EncodedLengths)
{
    struct size_row {
        const char* name;
        int32_t actual;
        int32_t stated;
    };
    const size_row rows[] = {
        {"Record_AgentRecordQueryPort",
         sized<SIPCCMsg_Record_AgentRecordQueryPort>([](auto& m) {
             m.strInvokeID = "abc";
             m.mediaDescription.Add("p", "udp");
         }),
         15 + 3 + 10},
        {"Record_AgentRecordQueryPortConf",
         sized<SIPCCMsg_Record_AgentRecordQueryPortConf>([](auto& m) { m.strPresideAgentAccount = "pa"; }), 26 + 2},
        {"Record_AgentRecordStart",
         sized<SIPCCMsg_Record_AgentRecordStart>([](auto& m) {
             m.PresidePhoneNo = "8001";
             m.strManagerid = "m";
         }),
         29 + 5},
        {"Record_AgentRecordStop",
         sized<SIPCCMsg_Record_AgentRecordStop>([](auto& m) {
             m.stopTime = "t";
             m.extText5 = "e5";
         }),
         21 + 3},
    };
    for (const size_row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.actual, r.stated);
    }
}

TEST(RecordingMessages, Dumps)
{
    SIPCCMsg_Record_AgentRecordStart start;
    ASSERT_TRUE(decode_exact(start, kRecordStart, kRecordStart.size()));
    // The text is matched to the character, including the last line, which has no space after its
    // equals sign.
    EXPECT_EQ(start.Dump(),
              "SIPCCMsg_Record_AgentRecordStart\n"
              "strInvokeID               = i\n"
              "nSeq                      = 1\n"
              "strPresideAgentAccount    = p\n"
              "strOpTalkingAgentAccount  = o\n"
              "strStartTime              = s\n"
              "strRecServerSymbol        = r\n"
              "strPresideAgentNickname   = n\n"
              "strOpTalkingAgentNickname = m\n"
              "strManagerid              = g\n"
              "PresidePhoneNo            = h\n"
              "RecordMode                = 2\n"
              "callType                  =3");

    SIPCCMsg_Record_AgentRecordQueryPortConf conf;
    ASSERT_TRUE(decode_exact(conf, kQueryPortConf, kQueryPortConf.size()));
    // confValue1 and confValue2 were decoded as 5 and 6, but the dump ends with nPort.
    EXPECT_EQ(conf.Dump(),
              "SIPCCMsg_Record_AgentRecordQueryPortConf\n"
              "strInvokeID            = i1\n"
              "nSeq                   = 3\n"
              "strPresideAgentAccount = pa\n"
              "nPort                  = 40000");

    SIPCCMsg_Record_AgentRecordQueryPort query;
    query.strInvokeID = "i1";
    query.nSeq = 3;
    query.strPresideAgentAccount = "pa";
    // A pair is added so that the dump has something to leave out: neither the list nor the flag
    // is printed.
    query.mediaDescription.Add("c", "G729");
    EXPECT_EQ(query.Dump(),
              "SIPCCMsg_Record_AgentRecordQueryPort\n"
              "strInvokeID            = i1\n"
              "nSeq                   = 3\n"
              "strPresideAgentAccount = pa");

    SIPCCMsg_Record_AgentRecordStop stop;
    stop.strInvokeID = "i1";
    stop.nSeq = 3;
    stop.stopTime = "t";
    stop.strPresideAgentAccount = "pa";
    // A value the dump must not show; the extra flag and texts are encoded but have no line.
    stop.extText1 = "hidden";
    EXPECT_EQ(stop.Dump(),
              "SIPCCMsg_Record_AgentRecordStop\n"
              "strInvokeID            = i1\n"
              "nSeq                   = 3\n"
              "stopTime               = t\n"
              "strPresideAgentAccount = pa");
}

/*
 * Checks the transmit and data transfer messages byte by byte: filled messages are encoded,
 * decoded back, and decoded again from shortened bytes. Optional fields sit at the end, so a
 * message may stop at certain lengths and the fields after that point then hold their defaults,
 * while a stop elsewhere is malformed. The cut lengths are byte offsets into the literals written
 * out here, so a change to a literal's layout moves the cut tables and kListCountAt with it.
 */
#include "service/protocol/transmit_messages.h"

#include "service/protocol/message_bytes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <string>

namespace {

// class 11, type 57, written out by hand: callID "c1" as a block with its NUL, empty transData;
// nSeq 1, cIsAgentRecord 1, recording server 10.0.0.5 port 5060 in its 4-byte slot, "pa", "ILBC",
// bOldFormat 1, PackedSize 50; [c=ILBC]; "x", 7, -1; "y".
const std::string kTransmitRequest = std::string(
    "\x0B\0\0\0" "\x39\0\0\0"
    "\x03\0\0\0" "c1\0"
    "\0\0\0\0"
    "\x01\0\0\0" "\x01" "\x0A\0\0\x05" "\x13\xC4\0\0" "pa\0" "ILBC\0" "\x01" "\x32\0\0\0"
    "\0\0\0\x01" "c\0" "ILBC\0"
    "x\0" "\x07\0\0\0" "\xFF\xFF\xFF\xFF"
    "y\0",
    68);
// Offset of the big-endian list count: 8 bytes of header, 7 for the callID block, 4 for the empty
// transData and 26 from nSeq to PackedSize (4 + 1 + 4 + 4 + 3 + 5 + 1 + 4).
constexpr size_t kListCountAt = 45;

// bOldFormat is not set here and still goes out as 1, so the expected bytes rely on its default.
SIPCCMsg_Trans_TransmitRequest full_transmit_request()
{
    SIPCCMsg_Trans_TransmitRequest m;
    m.callID = "c1";
    m.nSeq = 1;
    m.cIsAgentRecord = 1;
    m.ulRecServerIP = inet_addr("10.0.0.5");
    m.nRecServerPort = htons(5060);
    m.strPresideAgentAccount = "pa";
    m.strCodec = "ILBC";
    m.PackedSize = 50;
    m.audioStreamDescription.Add("c", "ILBC");
    m.tailText1 = "x";
    m.tailInt1 = 7;
    m.tailInt2 = -1;
    m.tailText2 = "y";
    return m;
}

}  // namespace

TEST(TransmitMessages, TransmitRequestBytes)
{
    EXPECT_EQ(encoded(full_transmit_request()), kTransmitRequest);

    SIPCCMsg_Trans_TransmitRequest d;
    ASSERT_TRUE(decode_exact(d, kTransmitRequest, kTransmitRequest.size()));
    EXPECT_EQ(d.get_call_id(), "c1");
    EXPECT_EQ(ntohs(d.nRecServerPort), 5060);
    // Encoding the decoded copy compares every byte, which covers the fields that have no check of
    // their own here.
    EXPECT_EQ(encoded(d), kTransmitRequest);
}

TEST(TransmitMessages, CallIdAlwaysCarriesItsNulAndEmptyTransDataIsTheEmptyBlock)
{
    // From byte 8 on, the default callID gives length 1 and its NUL, and transData gives length 0
    // with nothing after it: 5 + 4 bytes.
    const std::string wire = encoded(SIPCCMsg_Trans_TransmitRequest());
    EXPECT_EQ(wire.substr(8, 9), std::string("\x01\0\0\0" "\0" "\0\0\0\0", 9));
}

TEST(TransmitMessages, TransmitRequestStopPoints)
{
    struct cut_case {
        size_t length;
        int32_t nSeq;
        int32_t PackedSize;
        size_t pairs;
        const char* tailText1;
        int32_t tailInt2;
        const char* tailText2;
    };
    // The lengths are the ends of the optional groups: nSeq to PackedSize fill bytes 19 to 45, the
    // list ends at 56, tailText1, tailInt1 and tailInt2 end together at 66, and tailText2 ends at
    // 68.
    const cut_case cases[] = {
        {19, 0, 0, 0, "", 0, ""},     // after transData
        {45, 1, 50, 0, "", 0, ""},    // after PackedSize
        {56, 1, 50, 1, "", 0, ""},    // after the list
        {66, 1, 50, 1, "x", -1, ""},  // after tailInt2
        {68, 1, 50, 1, "x", -1, "y"},
    };
    for (const cut_case& c : cases) {
        SCOPED_TRACE(c.length);
        SIPCCMsg_Trans_TransmitRequest d;
        ASSERT_TRUE(decode_exact(d, kTransmitRequest, c.length));
        EXPECT_EQ(d.callID, "c1");
        EXPECT_EQ(d.nSeq, c.nSeq);
        // At length 19 the byte for this field is absent, so the 1 seen there is the default and
        // not a value that was read.
        EXPECT_EQ(d.bOldFormat, 1);
        EXPECT_EQ(d.PackedSize, c.PackedSize);
        EXPECT_EQ(d.audioStreamDescription.Pairs().size(), c.pairs);
        EXPECT_EQ(d.tailText1, c.tailText1);
        EXPECT_EQ(d.tailInt2, c.tailInt2);
        EXPECT_EQ(d.tailText2, c.tailText2);
    }
    // Each cut falls inside a field, except 8, which leaves a header without the required callID
    // block. Both 29 and 31 cut the port's four-byte slot: at 31 the two port bytes are there and
    // one filler byte is missing.
    expect_malformed_cuts(SIPCCMsg_Trans_TransmitRequest(), kTransmitRequest,
                          {8, 10, 14, 17, 21, 26, 29, 31, 34, 39, 43, 47, 53, 57, 60, 64, 67});
}

TEST(TransmitMessages, TransmitRequestRejectsBadLengthsAndBrokenLists)
{
    std::string negative = kTransmitRequest;
    // Byte 8 starts the length of callID, which becomes -1.
    negative.replace(8, 4, "\xFF\xFF\xFF\xFF");
    std::string overlong = kTransmitRequest;
    // Byte 15 starts the length of transData, which becomes 0x7F000000, far more than the bytes
    // that follow. The explicit 4 is needed because the replacement begins with a NUL.
    overlong.replace(15, 4, std::string("\x00\x00\x00\x7F", 4));
    for (const std::string& bytes : {negative, overlong}) {
        SIPCCMsg_Trans_TransmitRequest d;
        EXPECT_FALSE(decode_exact(d, bytes, bytes.size()));
    }

    // A count of 5 makes the list read the tail as pairs and run out: the tail is not read at all.
    std::string broken = kTransmitRequest;
    // The low byte of the count is its last. After c=ILBC the list reads "x" with the byte 07,
    // then an empty pair, then FF FF FF FF "y" as the key of a fourth pair that has no value left.
    broken[kListCountAt + 3] = '\x05';
    SIPCCMsg_Trans_TransmitRequest d;
    EXPECT_FALSE(decode_exact(d, broken, broken.size()));
    // The decode fails, yet fields in front of the list keep what was read, while the list stays
    // empty although its first pair was complete. Callers have to go by the result, not by the
    // fields.
    EXPECT_EQ(d.PackedSize, 50);
    EXPECT_TRUE(d.audioStreamDescription.Empty());
    EXPECT_EQ(d.tailText1, "");
    EXPECT_EQ(d.tailInt1, 0);
}

TEST(TransmitMessages, TransDataIsRawBytesAndReleased)
{
    SIPCCMsg_Trans_TransmitRequest m;
    m.callID = "c1";
    // A NUL in the middle is kept because the block's length decides where the data ends. Nothing
    // is added to transData, so its 3 counts data only, while the 3 of callID includes the NUL
    // after "c1".
    m.transData = std::string("\x01\0\x02", 3);
    const std::string bytes = encoded(m);
    EXPECT_EQ(bytes.substr(8, 14), std::string("\x03\0\0\0" "c1\0" "\x03\0\0\0" "\x01\0\x02", 14));

    SIPCCMsg_Trans_TransmitRequest d;
    ASSERT_TRUE(decode_exact(d, bytes, bytes.size()));
    EXPECT_EQ(d.transData, std::string("\x01\0\x02", 3));
    d.ReleaseBuffers();
    EXPECT_EQ(d.callID, "");
    EXPECT_EQ(d.transData, "");
    EXPECT_EQ(d.bOldFormat, 1);
}

TEST(TransmitMessages, TransmitRequestConfStopPoints)
{
    // class 11, type 58: confData 01 02, text port 8080, audio port 8081; "t1"; "t2".
    const std::string bytes("\x0B\0\0\0" "\x3A\0\0\0" "\x02\0\0\0" "\x01\x02" "\x1F\x90" "\x1F\x91" "t1\0" "t2\0", 24);
    SIPCCMsg_Trans_TransmitRequestConf m;
    m.confData = "\x01\x02";
    m.textPort = htons(8080);
    m.audioPort = htons(8081);
    m.confText1 = "t1";
    m.confText2 = "t2";
    EXPECT_EQ(encoded(m), bytes);

    struct cut_case {
        size_t length;
        const char* confText1;
        const char* confText2;
    };
    // The ports end at byte 18. Each text is optional on its own, so 21, with only the first text,
    // is a complete message.
    for (const cut_case& c : {cut_case{18, "", ""}, cut_case{21, "t1", ""}, cut_case{24, "t1", "t2"}}) {
        SCOPED_TRACE(c.length);
        SIPCCMsg_Trans_TransmitRequestConf d;
        ASSERT_TRUE(decode_exact(d, bytes, c.length));
        EXPECT_EQ(ntohs(d.audioPort), 8081);
        EXPECT_EQ(d.confText1, c.confText1);
        EXPECT_EQ(d.confText2, c.confText2);
    }
    expect_malformed_cuts(SIPCCMsg_Trans_TransmitRequestConf(), bytes, {11, 13, 17, 20, 23});
}

TEST(TransmitMessages, DataTransTailsAreClearedWhenAbsent)
{
    // class 27, type 341: "ag", gateway line 10.0.0.3 port 8080; "s", 1.
    const std::string start("\x1B\0\0\0" "\x55\x01\0\0" "ag\0" "\x0A\0\0\x03" "\x1F\x90" "s\0" "\x01", 20);
    SIPCCMsg_DataTrans_StartTrans s;
    ASSERT_TRUE(decode_exact(s, start, start.size()));
    EXPECT_EQ(s.startText, "s");
    EXPECT_EQ(s.startFlag, 1);
    EXPECT_EQ(encoded(s), start);
    // Decodes into the same object, which still holds "s" and 1 from the full read. Absent tail
    // fields must be cleared, or a reused message would show values from the one before.
    ASSERT_TRUE(decode_exact(s, start, 17));
    EXPECT_EQ(s.agentId, "ag");
    EXPECT_EQ(s.startText, "");
    EXPECT_EQ(s.startFlag, 0);
    // The cut at 19 lies between startText and startFlag: the two come together or not at all.
    expect_malformed_cuts(SIPCCMsg_DataTrans_StartTrans(), start, {10, 14, 16, 18, 19});

    // class 27, type 343: channel 4; "z", 1.
    const std::string stop("\x1B\0\0\0" "\x57\x01\0\0" "\x04\0\0\0" "z\0" "\x01", 15);
    SIPCCMsg_DataTrans_StopTrans t;
    EXPECT_EQ(t.channelIndex, -1);
    ASSERT_TRUE(decode_exact(t, stop, stop.size()));
    EXPECT_EQ(t.stopText, "z");
    ASSERT_TRUE(decode_exact(t, stop, 12));
    EXPECT_EQ(t.channelIndex, 4);
    EXPECT_EQ(t.stopText, "");
    EXPECT_EQ(t.stopFlag, 0);
    expect_malformed_cuts(SIPCCMsg_DataTrans_StopTrans(), stop, {10, 13, 14});
}

TEST(TransmitMessages, StartTransConfReadsBothTextsOrNone)
{
    // class 27, type 342: channel 4, port 8080, "a", "b".
    const std::string bytes("\x1B\0\0\0" "\x56\x01\0\0" "\x04\0\0\0" "\x1F\x90" "a\0" "b\0", 18);
    SIPCCMsg_DataTrans_StartTransConf fresh;
    EXPECT_EQ(fresh.channelIndex, -1);

    SIPCCMsg_DataTrans_StartTransConf short_one;
    ASSERT_TRUE(decode_exact(short_one, bytes, 14));
    EXPECT_EQ(short_one.channelIndex, 4);
    EXPECT_EQ(ntohs(short_one.port), 8080);
    EXPECT_EQ(short_one.confText1, "");

    SIPCCMsg_DataTrans_StartTransConf full;
    ASSERT_TRUE(decode_exact(full, bytes, bytes.size()));
    EXPECT_EQ(full.confText1, "a");
    EXPECT_EQ(full.confText2, "b");
    EXPECT_EQ(encoded(full), bytes);

    // There is no test between the two texts: one without the other is malformed.
    expect_malformed_cuts(SIPCCMsg_DataTrans_StartTransConf(), bytes, {10, 13, 15, 16, 17});
}

TEST(TransmitMessages, EncodedLengths)
{
    struct size_row {
        const char* name;
        int32_t actual;
        int32_t stated;
    };
    // Each stated length is a fixed part plus what the set texts add. For the request, 46 leaves
    // out the list and the callID's text and NUL. Then 3 is "c1" with its NUL, 4 is "ILBC", whose
    // NUL is already in the 46, 11 is the list (count 4, "c" 2, "ILBC" 5) and 1 is "t".
    const size_row rows[] = {
        {"Trans_TransmitRequest",
         sized<SIPCCMsg_Trans_TransmitRequest>([](auto& m) {
             m.callID = "c1";
             m.strCodec = "ILBC";
             m.audioStreamDescription.Add("c", "ILBC");
             m.tailText2 = "t";
         }),
         46 + 3 + 4 + 11 + 1},
        {"Trans_TransmitRequestConf",
         sized<SIPCCMsg_Trans_TransmitRequestConf>([](auto& m) {
             m.confData = "ab";
             m.confText1 = "x";
         }),
         18 + 2 + 1},
        {"Trans_TransmitStopRequest", sized<SIPCCMsg_Trans_TransmitStopRequest>([](auto& m) { m.stopText = "r1"; }), 12 + 3},
        {"DataTrans_StartTrans", sized<SIPCCMsg_DataTrans_StartTrans>([](auto& m) { m.agentId = "ag"; }), 17 + 2},
        {"DataTrans_StartTransConf", sized<SIPCCMsg_DataTrans_StartTransConf>([](auto& m) { m.confText2 = "zz"; }), 16 + 2},
        {"DataTrans_StopTrans", sized<SIPCCMsg_DataTrans_StopTrans>([](auto& m) { m.stopText = "s"; }), 14 + 1},
    };
    for (const size_row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.actual, r.stated);
    }
}

TEST(TransmitMessages, Dumps)
{
    // The four tail fields are filled in and encoded but have no line in the dump.
    EXPECT_EQ(full_transmit_request().Dump(),
              "SIPCCMsg_Trans_TransmitRequest\n"
              "callID                 = c1\n"
              "nSeq                   = 1\n"
              "cIsAgentRecord         = 1\n"
              "ulRecServerIP          = 10.0.0.5\n"
              "nRecServerPort         = 5060\n"
              "strPresideAgentAccount = pa\n"
              "strCodec               = ILBC\n"
              "bOldFormat             = 1\n"
              "PackedSize             = 50\n"
              "audioStreamDescription = [c=ILBC]");

    SIPCCMsg_Trans_TransmitRequestConf conf;
    conf.textPort = htons(8080);
    conf.audioPort = htons(8081);
    conf.confText1 = "hidden";
    EXPECT_EQ(conf.Dump(),
              "SIPCCMsg_Trans_TransmitRequestConf\n"
              "textPort  = 8080\n"
              "audioPort = 8081");

    SIPCCMsg_Trans_TransmitStopRequest stop;
    stop.stopText = "r1";
    // This message prints nothing, not even its name, although a field is set.
    EXPECT_EQ(stop.Dump(), "");

    SIPCCMsg_DataTrans_StartTrans start;
    start.agentId = "ag";
    start.gwLineIp = inet_addr("10.0.0.3");
    start.gwLinePort = htons(8080);
    start.startText = "hidden";
    EXPECT_EQ(start.Dump(),
              "SIPCCMsg_DataTrans_StartTrans\n"
              "agentId    = ag\n"
              "gwLineIp   = 10.0.0.3\n"
              "gwLinePort = 8080");

    SIPCCMsg_DataTrans_StartTransConf started;
    started.channelIndex = 4;
    started.port = htons(8080);
    EXPECT_EQ(started.Dump(),
              "SIPCCMsg_DataTrans_StartTransConf\n"
              "channelIndex = 4\n"
              "port         = 8080");

    SIPCCMsg_DataTrans_StopTrans stopped;
    stopped.channelIndex = 4;
    EXPECT_EQ(stopped.Dump(), "SIPCCMsg_DataTrans_StopTrans\nchannelIndex = 4");
}

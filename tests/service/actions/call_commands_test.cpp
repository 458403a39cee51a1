#include "call_fixture.h"

#include "service/session/agent_states.h"

#include <gtest/gtest.h>

namespace {

using namespace actions_test;

// Five identical datagrams per key under one sequence number, sent through the call's stream; the
// next key carries the next number. A key outside the twelve does nothing.
TEST(CallCommands, DtmfThroughTheCallStream)
{
    call_fixture f;
    f.agent->agent_state = Talking;
    auto dtmf = [&](int16_t key) {
        link_frame_writer w(Class_FuncCall, dispidActionSendDTMF, "SendDTMF");
        w.put_int16(key);
        return f.agent->dispatch(nullptr, Class_FuncCall, dispidActionSendDTMF, w.data(), w.size(),
                                 htonl(INADDR_LOOPBACK), f.agent->control_port);
    };
    EXPECT_TRUE(dtmf('#'));  // no call: only the tone

    auto stream = std::make_shared<recording_stream>(stream_param());
    auto call = std::make_shared<local_call>();
    call->set_audio_stream(stream);
    f.agent->set_active_call(call);
    EXPECT_TRUE(dtmf('A'));
    EXPECT_TRUE(dtmf('1'));
    EXPECT_TRUE(dtmf('2'));
    ASSERT_EQ(stream->sent.size(), 10u);
    // class 7, type 387, the key, the sequence number
    EXPECT_EQ(stream->sent[0], std::string("\x07\0\0\0\x83\x01\0\0\x31\0\0\0\0", 13));
    for (size_t i = 1; i < 5; ++i) EXPECT_EQ(stream->sent[i], stream->sent[0]);
    EXPECT_EQ(stream->sent[5], std::string("\x07\0\0\0\x83\x01\0\0\x32\x01\0\0\0", 13));
}

}  // namespace

// The engine's interfaces: refusals, the external processing points, and a call on hold.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "counting_transport.h"
#include "engine_fixture.h"
#include "standins/voice_engine/g711.h"

namespace voe_test {
namespace {

using webrtc::voe::kFrameSamples;
using webrtc::voe::virtual_audio_device;

// The device base is constructed before the engine member and destroyed after it, so its set-up is
// in place for the engine's whole life. The channel is initialised from the engine and must stay
// declared below it.
class engine_api : public ::testing::Test, on_virtual_device {
 protected:
  test_engine e;
  int ch = e.base->CreateChannel();
};

// Callers pick codecs by these numbers, so an entry that moved would silently select another
// codec. Packet sizes are in samples: 480 is 30 ms for iSAC at 16000 Hz but 60 ms for G729 at 8000
// Hz.
TEST_F(engine_api, codec_table_entries_callers_take_by_number) {
  struct row {
    int entry;
    const char* name;
    int pltype, pacsize;
  } rows[] = {{0, "ISAC", 103, 480}, {3, "L16", -1, 80}, {10, "PCMA", 8, 160}, {13, "iLBC", 102, 240},
              {16, "G729", 18, 480}};
  for (const auto& r : rows) {
    webrtc::CodecInst c = e.codec_entry(r.entry);
    EXPECT_STREQ(c.plname, r.name);
    EXPECT_EQ(c.pltype, r.pltype) << r.name;
    EXPECT_EQ(c.pacsize, r.pacsize) << r.name;
    EXPECT_EQ(c.plfreq, r.entry == 0 ? 16000 : 8000) << r.name;
  }
  webrtc::CodecInst none{};
  // Numbers without an entry must fail: 5 lies between listed entries and 17 comes just after
  // G729.
  EXPECT_EQ(-1, e.codec->GetCodec(5, none));
  EXPECT_EQ(-1, e.codec->GetCodec(17, none));
}

TEST_F(engine_api, refusals_are_failures_not_silent_successes) {
  // The fixture made just one channel and this test makes no other, so this number belongs to
  // none.
  int missing = ch + 5;
  // Codecs this build cannot send, and packet sizes that are not whole frames or do not fit.
  EXPECT_EQ(-1, e.codec->SetSendCodec(ch, e.codec_entry(webrtc::kCodecEntryIsac)));
  EXPECT_EQ(-1, e.codec->SetSendCodec(ch, e.codec_entry(webrtc::kCodecEntryL16)));
  // G.729 frames are 80 samples, so 100 is not a whole number of them.
  EXPECT_EQ(-1, e.codec->SetSendCodec(ch, e.codec_entry(webrtc::kCodecEntryG729, 100)));
  // 640 is a whole number of 10 ms frames, eight of them, so it is refused for its size and not
  // for its division.
  EXPECT_EQ(-1, e.codec->SetSendCodec(ch, e.codec_entry(webrtc::kCodecEntryPcma, 640)));
  // iLBC frames here are 240 samples, and 320 would cut one in two.
  EXPECT_EQ(-1, e.codec->SetSendCodec(ch, e.codec_entry(webrtc::kCodecEntryIlbc, 320)));
  // This also shows that none of the refused codecs above was kept, since any of them would have
  // let the send start.
  EXPECT_EQ(-1, e.base->StartSend(ch));  // no send codec
  // Turning voice detection on is refused, while turning it off asks for nothing new and succeeds.
  EXPECT_EQ(-1, e.codec->SetVADStatus(ch, true));
  EXPECT_EQ(0, e.codec->SetVADStatus(ch, false));

  ASSERT_EQ(0, e.codec->SetSendCodec(ch, e.codec_entry(webrtc::kCodecEntryG729)));
  // A codec alone is not enough: the event needs a channel that has started sending, and the same
  // kind of call passes once StartSend has run.
  EXPECT_EQ(-1, e.dtmf->SendTelephoneEvent(ch, 1, false, 240, 5));  // not sending
  ASSERT_EQ(0, e.base->StartSend(ch));
  EXPECT_EQ(-1, e.dtmf->SendTelephoneEvent(ch, 1, true, 240, 5));  // out of band
  // Together with the next line this fixes the upper limit: event 11, the # key, is taken and 12
  // is not.
  EXPECT_EQ(-1, e.dtmf->SendTelephoneEvent(ch, 12, false, 240, 5));
  EXPECT_EQ(0, e.dtmf->SendTelephoneEvent(ch, 11, false, 240, 5));

  // The unary plus turns each lambda into a plain function pointer. Without it the four would have
  // four different types and the braced list could not be looped over.
  for (auto call : {+[](test_engine& t, int c) { return t.base->StartSend(c); },
                    +[](test_engine& t, int c) { return t.base->StartPlayout(c); },
                    +[](test_engine& t, int c) { return t.volume->SetInputMute(c, true); },
                    +[](test_engine& t, int c) { return t.base->DeleteChannel(c); }})
    EXPECT_EQ(-1, call(e, missing));

  loopback link(e.network, ch);
  ASSERT_EQ(0, e.network->RegisterExternalTransport(ch, link));
  // An occupied slot is refused even for the same transport; it has to be deregistered first.
  EXPECT_EQ(-1, e.network->RegisterExternalTransport(ch, link));
  EXPECT_EQ(0, e.network->DeRegisterExternalTransport(ch));

  // GetInterface takes one more reference on top of the one the test engine holds. Delete must
  // fail while they are out, and Release then reports the 1 that remains.
  webrtc::VoEBase* extra = webrtc::VoEBase::GetInterface(e.engine);
  EXPECT_FALSE(webrtc::VoiceEngine::Delete(e.engine));  // an interface is still held
  EXPECT_EQ(1, extra->Release());
  EXPECT_NE(e.engine, nullptr);
}

// The faults are laid on the 12-byte RTP header. In the third case 0x8F announces 15 sources, 60
// bytes, in a packet with 4 left; in the fourth the extension claims 0xFFFF words; in the fifth
// the last byte asks for 200 bytes of padding out of 4.
TEST_F(engine_api, malformed_packets_are_dropped) {
  ASSERT_EQ(0, e.base->StartReceive(ch));
  struct bad {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"short", {0x80, 8, 0, 1}},
      {"version 1", std::vector<uint8_t>(52, 0x40)},
      {"sources beyond the end", {0x8F, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}},
      {"extension beyond the end", {0x90, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0xBE, 0xDE, 0xFF, 0xFF}},
      {"padding longer than the packet", {0xA0, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 200}},
      {"unknown payload type", {0x80, 99, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(-1, e.network->ReceivedRTPPacket(ch, c.bytes.data(), c.bytes.size())) << c.what;
  EXPECT_EQ(-1, e.network->ReceivedRTPPacket(ch, nullptr, 0));
  // A few ticks give a packet that was queued despite its -1 the chance to show up before the
  // count is read.
  virtual_audio_device::instance().pump(3);
  webrtc::CallStatistics stats{};
  ASSERT_EQ(0, e.rtp_rtcp->GetRTCPStatistics(ch, stats));
  EXPECT_EQ(stats.packetsReceived, 0);
}

// Records each call of a processing point and can overwrite the frame.
struct recorder : webrtc::VoEMediaProcess {
  std::vector<std::pair<int, int>> calls;  // (channel, type)
  int16_t fill = -1;                       // -1: leave the frame alone
  // Once a call has had the wrong shape this stays false, so one check at the end covers every
  // call.
  bool shape_ok = true;
  // The call is logged before the frame is touched. The frame is overwritten in place, so whatever
  // runs after this point gets the new samples.
  void Process(int channel, webrtc::ProcessingTypes type, int16_t audio[], int length, int rate, bool stereo) override {
    calls.emplace_back(channel, type);
    shape_ok = shape_ok && length == kFrameSamples && rate == 8000 && !stereo;
    if (fill >= 0) std::fill_n(audio, length, fill);
  }
};

// Three points are watched over the same ten ticks: the microphone before the channels split, one
// sending channel, and one playing channel fed by a second engine. Two channels send from the
// first engine, which is what tells a point run per frame from one run per channel.
TEST_F(engine_api, processing_points_see_each_frame_where_they_are_registered) {
  test_engine far;
  int far_ch = far.base->CreateChannel();
  int rec = e.base->CreateChannel();
  loopback to_far(far.network, far_ch), to_near(e.network, ch), rec_out(far.network, far_ch);
  ASSERT_EQ(0, e.codec->SetSendCodec(ch, e.codec_entry(webrtc::kCodecEntryPcma, 160)));
  ASSERT_EQ(0, e.codec->SetSendCodec(rec, e.codec_entry(webrtc::kCodecEntryPcma, 160)));
  ASSERT_EQ(0, far.codec->SetSendCodec(far_ch, far.codec_entry(webrtc::kCodecEntryPcma, 160)));
  ASSERT_EQ(0, e.network->RegisterExternalTransport(ch, to_far));
  ASSERT_EQ(0, e.network->RegisterExternalTransport(rec, rec_out));
  ASSERT_EQ(0, far.network->RegisterExternalTransport(far_ch, to_near));

  recorder microphone, sent, played;
  sent.fill = 1234;  // what the recording channel sends is what its point leaves
  // The preprocessing point is not tied to a channel's sound, but its calls still report the
  // channel number given here.
  ASSERT_EQ(0, e.external_media->RegisterExternalMediaProcessing(rec, webrtc::kRecordingPreprocessing, microphone));
  ASSERT_EQ(0, e.external_media->RegisterExternalMediaProcessing(rec, webrtc::kRecordingPerChannel, sent));
  ASSERT_EQ(0, e.external_media->RegisterExternalMediaProcessing(ch, webrtc::kPlaybackPerChannel, played));
  // A point holds one processor, and a second registration fails even with the same object.
  EXPECT_EQ(-1, e.external_media->RegisterExternalMediaProcessing(ch, webrtc::kPlaybackPerChannel, played));

  for (int c : {ch, rec}) ASSERT_EQ(0, e.base->StartSend(c));
  ASSERT_EQ(0, e.base->StartReceive(ch));
  ASSERT_EQ(0, e.base->StartPlayout(ch));
  ASSERT_EQ(0, far.base->StartSend(far_ch));
  // Ten ticks are 100 ms, which makes five packets of 160 samples on each sending channel.
  virtual_audio_device::instance().pump(10);

  using calls = std::vector<std::pair<int, int>>;
  EXPECT_EQ(microphone.calls, calls(10, {rec, webrtc::kRecordingPreprocessing}));  // once per frame, not per channel
  EXPECT_EQ(sent.calls, calls(10, {rec, webrtc::kRecordingPerChannel}));
  // Ten calls, although a 160-sample packet takes two ticks to fill: the playback point also runs
  // on the first tick, before any packet can have arrived.
  EXPECT_EQ(played.calls, calls(10, {ch, webrtc::kPlaybackPerChannel}));
  EXPECT_TRUE(microphone.shape_ok && sent.shape_ok && played.shape_ok);
  // The recording channel's packets carry the overwritten frames; the call channel's do not.
  ASSERT_FALSE(rec_out.packets.empty());
  // Byte 12 is the first after the RTP header, so it holds the A-law code of the packet's first
  // sample.
  EXPECT_EQ(rec_out.packets[0][12], webrtc::voe::alaw_encode(1234));
  EXPECT_NE(to_far.packets[0][12], webrtc::voe::alaw_encode(1234));

  // The first call empties the point, so the second finds nothing to remove and must say so.
  ASSERT_EQ(0, e.external_media->DeRegisterExternalMediaProcessing(rec, webrtc::kRecordingPerChannel));
  EXPECT_EQ(-1, e.external_media->DeRegisterExternalMediaProcessing(rec, webrtc::kRecordingPerChannel));
  virtual_audio_device::instance().pump(2);
  // The two extra ticks add nothing to the ten calls made before.
  EXPECT_EQ(sent.calls.size(), 10u);
  // The transports are locals of this test while the fixture's engine outlives them, so they are
  // unhooked before they are destroyed.
  e.network->DeRegisterExternalTransport(ch);
  e.network->DeRegisterExternalTransport(rec);
  far.network->DeRegisterExternalTransport(far_ch);
}

// A sending channel whose transport has nowhere to send codes nothing, yet its processing point
// still sees every frame (the recording mixer); once a destination appears, packets carry a
// timestamp that counts the frames gone by.
TEST_F(engine_api, a_channel_with_no_destination_codes_nothing_until_one_is_named) {
  // The answer can be changed between pumps, which lets the test take the destination away with
  // the channel still sending.
  struct switched_transport : loopback {
    using loopback::loopback;
    bool destination = false;
    bool HasDestination() const override { return destination; }
  };
  test_engine far;
  int far_ch = far.base->CreateChannel();
  switched_transport out(far.network, far_ch);
  ASSERT_EQ(0, e.codec->SetSendCodec(ch, e.codec_entry(webrtc::kCodecEntryPcma, 160)));
  ASSERT_EQ(0, e.network->RegisterExternalTransport(ch, out));
  recorder sent;
  ASSERT_EQ(0, e.external_media->RegisterExternalMediaProcessing(ch, webrtc::kRecordingPerChannel, sent));
  ASSERT_EQ(0, e.base->StartSend(ch));

  virtual_audio_device::instance().pump(9);
  EXPECT_TRUE(out.packets.empty());
  EXPECT_EQ(sent.calls.size(), 9u);

  // The two frames of the first packet are the ones pumped after this line. The nine earlier
  // frames were only seen by the processing point.
  out.destination = true;
  virtual_audio_device::instance().pump(2);
  ASSERT_EQ(out.packets.size(), 1u);  // a whole 20 ms packet from the first frame on
  virtual_audio_device::instance().pump(1);  // half a packet, then the destination goes
  out.destination = false;
  // The frame left from the tick before must not wait here and open the next packet, or that
  // packet would mix sound from both sides of the gap.
  virtual_audio_device::instance().pump(6);
  out.destination = true;
  virtual_audio_device::instance().pump(2);
  ASSERT_EQ(out.packets.size(), 2u);
  // The RTP timestamp is bytes 4 to 7, high byte first. The casts keep the shifts unsigned, and
  // the unsigned difference of two timestamps stays right even if the count wraps between them.
  auto timestamp = [](const std::vector<uint8_t>& p) {
    return uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
  };
  // 20 ms sent, then 70 ms not (the half-made packet included).
  EXPECT_EQ(timestamp(out.packets[1]) - timestamp(out.packets[0]), 9u * kFrameSamples);
  // Every tick counts, with or without a destination: 9 + 2 + 1 + 6 + 2.
  EXPECT_EQ(sent.calls.size(), 20u);
  e.external_media->DeRegisterExternalMediaProcessing(ch, webrtc::kRecordingPerChannel);
  e.network->DeRegisterExternalTransport(ch);
}

// The near engine captures the tone and the far one plays it, both on the one virtual device, so
// what is taken from the playout has gone through the codec, the packets and the far channel.
TEST_F(engine_api, mute_silences_the_channel_and_hold_resumes_the_sound) {
  virtual_audio_device::instance().set_capture(sine(1000, 8000));
  test_engine far;
  int far_ch = far.base->CreateChannel();
  loopback link(far.network, far_ch);
  ASSERT_EQ(0, e.codec->SetSendCodec(ch, e.codec_entry(webrtc::kCodecEntryG729)));
  ASSERT_EQ(0, e.network->RegisterExternalTransport(ch, link));
  ASSERT_EQ(0, far.base->StartReceive(far_ch));
  ASSERT_EQ(0, far.base->StartPlayout(far_ch));
  ASSERT_EQ(0, e.base->StartSend(ch));
  auto& device = virtual_audio_device::instance();

  device.pump(50);
  EXPECT_GT(tone_share(device.take_playout(), 1000, 1600), 0.8);
  ASSERT_EQ(0, e.volume->SetInputMute(ch, true));
  device.pump(50);
  // Fifty frames are not a whole number of six-frame packets, so sound from before the mute can
  // still come out at first. The check below skips 1600 samples, 200 ms, and judges the rest.
  auto muted = device.take_playout();
  EXPECT_LT(rms(muted.data() + 1600, muted.size() - 1600), 100);
  ASSERT_EQ(0, e.volume->SetInputMute(ch, false));

  // Only sending stops. The far side goes on receiving and playing with no packets coming, and
  // must fall silent instead of repeating the last sound.
  ASSERT_EQ(0, e.base->StopSend(ch));  // hold for three seconds
  device.pump(300);
  auto held = device.take_playout();
  EXPECT_LT(rms(held.data() + 1600, held.size() - 1600), 100);
  ASSERT_EQ(0, e.base->StartSend(ch));
  device.pump(100);
  // After the hold 2400 samples, 300 ms, are left for the sound to come back; the remainder of the
  // second must be mostly the tone.
  EXPECT_GT(tone_share(device.take_playout(), 1000, 2400), 0.8);

  webrtc::CallStatistics stats{};
  ASSERT_EQ(0, far.rtp_rtcp->GetRTCPStatistics(far_ch, stats));
  EXPECT_EQ(stats.cumulativeLost, 0u);  // the pause is not loss
  // A packet of 480 samples is six G.729 frames of 10 bytes, 60 in all, so the count covers the
  // payload without the 12-byte header.
  EXPECT_EQ(stats.bytesReceived, link.packets.size() * 60);
  e.network->DeRegisterExternalTransport(ch);
}

TEST_F(engine_api, devices_are_listed_in_utf8_and_chosen_by_index_or_default) {
  // The name is 126 + 2 = 128 bytes, while a 128-byte buffer has room for 127 and the terminator.
  // Cutting at 127 would leave half a character, so the expected result is the 126 letters alone.
  std::string long_name = std::string(126, 'x') + "é";  // the cut would fall inside the last character
  virtual_audio_device::instance().set_device_names({"Microphone (USB) ü", long_name}, {"Speakers"});
  int count = 0;
  ASSERT_EQ(0, e.hardware->GetNumOfRecordingDevices(count));
  EXPECT_EQ(count, 2);
  ASSERT_EQ(0, e.hardware->GetNumOfPlayoutDevices(count));
  EXPECT_EQ(count, 1);
  char name[128], guid[128];
  ASSERT_EQ(0, e.hardware->GetRecordingDeviceName(0, name, guid));
  EXPECT_STREQ(name, "Microphone (USB) ü");
  // The guid may be left out by passing null.
  ASSERT_EQ(0, e.hardware->GetRecordingDeviceName(1, name, nullptr));
  EXPECT_EQ(std::string(name), std::string(126, 'x'));
  EXPECT_EQ(-1, e.hardware->GetPlayoutDeviceName(1, name, guid));

  EXPECT_EQ(0, e.hardware->SetRecordingDevice(1));
  // Minus 2 selects the default device on both sides; minus 1, tried below on the playout side, is
  // refused.
  EXPECT_EQ(0, e.hardware->SetRecordingDevice(-2));
  EXPECT_EQ(0, e.hardware->SetPlayoutDevice(-2));
  // With two microphones the valid indexes are 0 and 1, so the count itself is already out of
  // range.
  EXPECT_EQ(-1, e.hardware->SetRecordingDevice(2));
  EXPECT_EQ(-1, e.hardware->SetPlayoutDevice(-1));

  // The engine is not created anew, so the change shows that the list is read afresh on each
  // question.
  virtual_audio_device::instance().set_device_names({}, {});
  ASSERT_EQ(0, e.hardware->GetNumOfRecordingDevices(count));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(-1, e.hardware->SetRecordingDevice(0));
}

}  // namespace
}  // namespace voe_test

namespace voe_test {
namespace {

// The ring keeps 60 s. The test overfills it, checks that the frames left are in sequence, then
// checks that the next ones follow on with no gap.
TEST_F(engine_api, virtual_device_keeps_the_latest_minute_of_playout_in_order) {
  // The counter is shared so that copies of the capture function all advance the same number.
  auto frame = std::make_shared<int>(0);
  virtual_audio_device::instance().set_capture([frame](int16_t* out, int samples) {
    // A-law carries its own code words' values exactly: frame n is code word n modulo 100.
    std::fill_n(out, samples, webrtc::voe::alaw_decode(static_cast<uint8_t>((*frame)++ % 100)));
  });
  int in = e.base->CreateChannel();
  loopback link(e.network, in);
  // With 80 samples a packet is one frame, and frame numbers can be followed one by one.
  ASSERT_EQ(0, e.codec->SetSendCodec(ch, e.codec_entry(webrtc::kCodecEntryPcma, 80)));
  ASSERT_EQ(0, e.network->RegisterExternalTransport(ch, link));
  ASSERT_EQ(0, e.base->StartReceive(in));
  ASSERT_EQ(0, e.base->StartPlayout(in));
  ASSERT_EQ(0, e.base->StartSend(ch));
  // 6050 frames are 60.5 s, half a second more than fits, so the oldest 50 frames must have been
  // dropped.
  virtual_audio_device::instance().pump(6050);

  auto heard = virtual_audio_device::instance().take_playout();
  ASSERT_EQ(heard.size(), 60u * 8000);
  // One sample stands for its whole frame, since the capture fills a frame with a single value.
  // The lambda refers to heard, so it reads whatever that holds at the time of the call.
  auto code = [&](size_t frame_index) { return webrtc::voe::alaw_encode(heard[frame_index * kFrameSamples]); };
  // Each frame is compared with the one before, not with a fixed number, so the delay through the
  // call does not matter. After 99 comes 0.
  for (size_t f = 1; f < heard.size() / kFrameSamples; ++f) ASSERT_EQ(code(f), (code(f - 1) + 1) % 100) << f;
  EXPECT_TRUE(virtual_audio_device::instance().take_playout().empty());

  // Taken, the ring starts over in the room it already has.
  virtual_audio_device::instance().pump(20);
  // This must be read before heard is replaced on the next line, because code looks into heard.
  const uint8_t last = code(heard.size() / kFrameSamples - 1);
  heard = virtual_audio_device::instance().take_playout();
  ASSERT_EQ(heard.size(), 20u * kFrameSamples);
  // The first new frame continues from the last one taken, so emptying the ring loses and repeats
  // nothing.
  EXPECT_EQ(code(0), (last + 1) % 100);
  for (size_t f = 1; f < 20; ++f) ASSERT_EQ(code(f), (code(f - 1) + 1) % 100) << f;
  e.network->DeRegisterExternalTransport(ch);
}

}  // namespace
}  // namespace voe_test

namespace voe_test {
namespace {

// The pumped tests run the whole call from the test's own thread; here the device keeps time
// itself, and the test only collects what was played.
TEST_F(engine_api, real_time_clock_carries_a_call_on_its_own_threads) {
  virtual_audio_device::instance().set_capture(sine(1000, 8000));
  int in = e.base->CreateChannel();
  loopback link(e.network, in);
  ASSERT_EQ(0, e.codec->SetSendCodec(ch, e.codec_entry(webrtc::kCodecEntryG729, 160)));
  ASSERT_EQ(0, e.network->RegisterExternalTransport(ch, link));
  ASSERT_EQ(0, e.base->StartReceive(in));
  ASSERT_EQ(0, e.base->StartPlayout(in));
  ASSERT_EQ(0, e.base->StartSend(ch));

  // The call is fully set up before the clock is let go, so the first real-time frames already
  // find both channels running.
  virtual_audio_device::instance().set_manual_clock(false);
  std::vector<int16_t> heard;
  // A second of audio, judged on its second half: on a loaded machine the first frames may stutter
  // while the threads and the jitter buffer settle.
  for (int i = 0; i < 400 && heard.size() < 8000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto more = virtual_audio_device::instance().take_playout();
    heard.insert(heard.end(), more.begin(), more.end());
  }
  // The pump is put back before the checks, because a failed ASSERT leaves the test at once and
  // the shared device would keep running on real time.
  virtual_audio_device::instance().set_manual_clock(true);
  ASSERT_GE(heard.size(), 8000u);
  // The first 4000 samples are left out, and the share asked for is lower than the 0.8 of the
  // pumped tests, since threads may be late.
  EXPECT_GT(tone_share(heard, 1000, 4000), 0.5);
  e.network->DeRegisterExternalTransport(ch);
}

}  // namespace
}  // namespace voe_test

namespace voe_test {
namespace {

// A plain test and not one of the fixture's, because the engine here must be created under the
// automatic choice and not on the virtual device.
TEST(missing_sound_card, virtual_device_stands_in_and_keeps_real_time) {
  webrtc::voe::choose_audio_device(webrtc::voe::device_choice::automatic);
  {
    test_engine e;
    char name[128];
    int devices = 0;
    e.hardware->GetNumOfRecordingDevices(devices);
    if (devices != 1 || e.hardware->GetRecordingDeviceName(0, name, nullptr) != 0 ||
        std::string(name) != "Virtual microphone") {
      // Skipping returns from the test here, so the virtual device has to be chosen again first;
      // the line at the end is not reached.
      webrtc::voe::choose_audio_device(webrtc::voe::device_choice::virtual_device);
      GTEST_SKIP() << "this machine has a sound card";
    }
    int ch = e.base->CreateChannel();
    // The packets are counted on the device's thread and read on this one, hence the atomic
    // counter.
    counting_transport transport;
    ASSERT_EQ(0, e.codec->SetSendCodec(ch, e.codec_entry(webrtc::kCodecEntryPcma, 80)));
    ASSERT_EQ(0, e.network->RegisterExternalTransport(ch, transport));
    ASSERT_EQ(0, e.base->StartSend(ch));
    // Nothing pumps the device here: its own clock must.
    for (int i = 0; i < 300 && transport.packets < 10; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Ten packets of one frame are 100 ms of sound; the wait above gives up after about 3 s.
    EXPECT_GE(transport.packets, 10);
    // Nobody takes a stand-in's playout, so it keeps none (a minute of it is a megabyte).
    EXPECT_TRUE(virtual_audio_device::instance().take_playout().empty());
    e.network->DeRegisterExternalTransport(ch);
  }
  // By now the inner block has ended and destroyed its engine, so the device is switched back with
  // none of this test's engines using it.
  use_virtual_device();
}

}  // namespace
}  // namespace voe_test

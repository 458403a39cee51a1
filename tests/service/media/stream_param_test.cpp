/*
 * Checks how stream_param turns configuration text into call settings. Each test passes ini text
 * to the fixture's from, which writes it to a temporary file and builds the object from it. Most
 * results are fields of that object, but the gains are read through free functions that
 * constructing it updates.
 */
#include "service/media/stream_param.h"

#include "service/foundation/ini_file.h"
#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

using quorvex::stream_param;

namespace {

class StreamParamTest : public ::testing::Test {
protected:
    StreamParamTest()
        : documents_("ORVANTEL_COMMON_DOCUMENTS", dir_.path().c_str()), runtime_("XDG_RUNTIME_DIR", dir_.path().c_str())
    {
    }

    // Every call overwrites the same file, and the second ini path is never written, so only the
    // given text and the defaults count.
    stream_param from(const std::string& config)
    {
        test_support::write_file(path_, config);
        quorvex::ini_file ini(path_, dir_.path() + "/absent.ini");
        return stream_param(ini);
    }

    // Must stay the first member: the two environment guards and path_ use its path while they are
    // initialised, and members are initialised in declaration order.
    test_support::temp_dir dir_;
    test_support::scoped_env documents_;
    test_support::scoped_env runtime_;
    const std::string path_ = dir_.path() + "/Config.ini";
};

}  // namespace

TEST_F(StreamParamTest, BoostsBecomeGains)
{
    // A boost from 1 to 10 gives a gain of boost + 1, so 4 becomes 5.0. Missing, 0 and 11 all end
    // at 2.0, the same as a boost of 1.
    const struct {
        const char* boost;
        float gain;
    } cases[] = {{"", 2.0f}, {"MicBoost=0\n", 2.0f}, {"MicBoost=11\n", 2.0f},
                 {"MicBoost=1\n", 2.0f}, {"MicBoost=4\n", 5.0f}, {"MicBoost=10\n", 11.0f}};
    for (const auto& c : cases) {
        from(std::string("[Sound]\n") + c.boost + "EarphoneBoost=3\n");
        EXPECT_EQ(quorvex::microphone_gain(), c.gain) << c.boost;
        EXPECT_EQ(quorvex::earphone_gain(), 4.0f) << c.boost;
    }
}

TEST_F(StreamParamTest, RecordingSettings)
{
    // The mode adds up two flags: RecOption counts 1 and RecordRespectively counts 2, so both
    // together give 3.
    const struct {
        const char* options;
        int32_t mode;
    } cases[] = {{"RecOption=1\nRecordRespectively=0\n", 1}, {"RecOption=0\nRecordRespectively=1\n", 2},
                 {"RecOption=1\nRecordRespectively=1\n", 3}, {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(from(std::string("[RecSettings]\n") + c.options).rec_mode, c.mode) << c.options;

    EXPECT_EQ(from("[RecSettings]\nRecPath=/srv/rec\n").rec_path, "/srv/rec");
    // The recordings then lie in the data folder's "RecordFiles", not in RecordFiles/RecordFiles.
    EXPECT_EQ(from("[RecSettings]\nRecPath=\n").rec_path, dir_.path() + "/Orvantel");
}

TEST_F(StreamParamTest, DefaultsAndDevices)
{
    const stream_param param = from("[AudioDev]\nAudioRenderDevName=Speakers\nAudioCapDevName=Headset\n");
    EXPECT_EQ(param.playback_dev_name, "Speakers");
    EXPECT_EQ(param.capture_dev_name, "Headset");
    EXPECT_EQ(param.cod.name, "G729");
    EXPECT_EQ(param.span, 60);
    EXPECT_FALSE(param.rtp);
    EXPECT_TRUE(param.send_heart_beat);
    EXPECT_TRUE(param.local_record);
    EXPECT_FALSE(param.detect_framing);
}

TEST_F(StreamParamTest, TextForm)
{
    stream_param param = from("");
    param.local_port = 7;
    param.remote_ip = inet_addr("10.1.2.3");
    // Ports are kept in network byte order and converted back for the text, whereas local_port
    // prints as stored.
    param.remote_port = htons(5004);
    param.proxy_ip = inet_addr("10.9.9.9");
    param.agent_id = "agent@corp";
    param.rtp = true;
    param.rec_file_base_name = "in_1";
    EXPECT_EQ(param.to_string(),
              "[local_port=7, remote_ip=10.1.2.3, remote_port=5004, proxy_ip=10.9.9.9, proxy_port=0, cod=G729, "
              "span =60, redundancy =false, agent_id =agent@corp, rtp=true, rec_mode=0, rec_file_base_name=in_1, "
              "send_heart_beat=true, keep_alive=true]");
}

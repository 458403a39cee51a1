/*
 * Fills a call's stream settings from the configuration and prints them for logs. Constructing a
 * stream_param also publishes the two sound gains to process-wide atomics, so the newest
 * construction sets them for all readers of microphone_gain() and earphone_gain(). Before the
 * first one, both are 1.0.
 */
#include "service/media/stream_param.h"

#include "service/foundation/folders.h"
#include "service/foundation/ini_file.h"
#include "service/foundation/net_helpers.h"

#include <arpa/inet.h>

#include <atomic>
#include <sstream>

namespace quorvex {
namespace {

constexpr int32_t kBoostMin = 1;
constexpr int32_t kBoostMax = 10;
constexpr float kDefaultGain = 2.0f;

std::atomic<float> g_microphone_gain{1.0f};
std::atomic<float> g_earphone_gain{1.0f};

float boost_gain(ini_file& config, const char* key)
{
    const int32_t boost = config.get_int("Sound", key);
    // A boost of 1 gives gain 2.0 and 10 gives 11.0; anything outside 1 to 10, such as 0, gives
    // 2.0.
    return boost >= kBoostMin && boost <= kBoostMax ? static_cast<float>(boost + 1) : kDefaultGain;
}

int32_t recording_mode(ini_file& config)
{
    const bool mixed = config.get_int("RecSettings", "RecOption") != 0;
    const bool sides = config.get_int("RecSettings", "RecordRespectively") != 0;
    // Both switches have to be tested together first, or the single-option tests below would hide
    // kRecBoth.
    if (mixed && sides) return kRecBoth;
    if (mixed) return kRecMixed;
    if (sides) return kRecSides;
    return kRecNone;
}

const char* text_of(bool value) { return value ? "true" : "false"; }

}  // namespace

stream_param::stream_param()
{
    // The other constructor takes a non-const reference, so the configuration needs a name here;
    // the temporary it builds is then assigned over this object.
    ini_file config;
    *this = stream_param(config);
}

stream_param::stream_param(ini_file& config)
{
    g_microphone_gain.store(boost_gain(config, "MicBoost"));
    g_earphone_gain.store(boost_gain(config, "EarphoneBoost"));
    rec_path = config.get_string("RecSettings", "RecPath");
    // The recordings go below rec_path in "RecordFiles" (record_files.h): the data folder's own
    // "RecordFiles" is reached from the data folder itself.
    if (rec_path.empty()) rec_path = get_data_dir();
    rec_mode = recording_mode(config);
    playback_dev_name = config.get_string("AudioDev", "AudioRenderDevName");
    capture_dev_name = config.get_string("AudioDev", "AudioCapDevName");
}

std::string stream_param::to_string() const
{
    std::ostringstream text;
    // remote_port is held in network order and swapped for printing; local_port and proxy_port are
    // printed as stored.
    text << "[" << "local_port=" << local_port << ", remote_ip=" << ip_to_string(remote_ip)
         << ", remote_port=" << ntohs(remote_port) << ", proxy_ip=" << ip_to_string(proxy_ip)
         << ", proxy_port=" << proxy_port << ", cod=" << cod.name << ", span =" << span
         << ", redundancy =" << text_of(redundancy) << ", agent_id =" << agent_id << ", rtp=" << text_of(rtp)
         << ", rec_mode=" << rec_mode << ", rec_file_base_name=" << rec_file_base_name
         << ", send_heart_beat=" << text_of(send_heart_beat) << ", keep_alive=" << text_of(keep_alive) << "]";
    return text.str();
}

// Relaxed order is enough because each gain stands alone and no other data is published through
// it.
float microphone_gain() { return g_microphone_gain.load(std::memory_order_relaxed); }
float earphone_gain() { return g_earphone_gain.load(std::memory_order_relaxed); }

}  // namespace quorvex

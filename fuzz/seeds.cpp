// Writes the seed inputs of the fuzz targets: <folder>/<target>/<n> for the folder given as the one
// argument, made by encoding sample messages, lists and texts, and from the files the programs ship.

#include "desktop/foundation/CCabinet.h"
#include "installer/model/FolderNotes.h"
#include "installer/model/InstallJournal.h"
#include "installer/model/RegistryStore.h"
#include "installer/model/SystemOperations.h"
#include "platform/video_window_messages.h"
#include "platform/window_channel.h"
#include "service/foundation/base64.h"
#include "service/foundation/messaging/tcp_proxy_codec.h"
#include "service/foundation/public/CreditUDPPacket.h"
#include "service/foundation/public/TransportKey.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/MediaInfoList.h"
#include "service/protocol/message_catalog.h"
#include "service/protocol/login_messages.h"
#include "service/protocol/msg_numbers.h"
#include "service/protocol/switchover_messages.h"
#include "standins/video_engine/rtcp_packets.h"
#include "standins/video_engine/rtp_h264.h"
#include "standins/voice_engine/audio_codec.h"
#include "standins/voice_engine/ilbc/ilbc.h"
#include "tools/platform_sim/scenario.h"
#include "tools/platform_sim/update_package.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

std::vector<std::string> zip_reader_seeds();  // zip_reader_seeds.cpp

namespace {

namespace fs = std::filesystem;

using seed_list = std::vector<std::string>;

constexpr size_t kMaxSeedBytes = 4096;  // scripts/fuzz reads no longer input

std::string serialized(const SIPCCMessage& message)
{
    std::unique_ptr<char[]> out;
    int32_t length = 0;
    CIPCCMsgExchanger().Serialize(message, out, length);
    return out ? std::string(out.get(), static_cast<size_t>(length)) : std::string();
}

// The selector byte of each catalog class, then the class as constructed and with every field set.
seed_list message_seeds()
{
    seed_list seeds;
    const std::vector<quorvex::message_kind>& catalog = quorvex::message_catalog();
    for (size_t i = 0; i < catalog.size(); ++i) {
        const std::string selector(1, static_cast<char>(i));
        std::unique_ptr<SIPCCMessage> message = catalog[i].make();
        seeds.push_back(selector + serialized(*message));
        catalog[i].fill_sample(*message);
        seeds.push_back(selector + serialized(*message));
    }
    return seeds;
}

std::string encoded(const MediaInfoList& list)
{
    std::string bytes(list.EncodedLength(), '\0');
    list.Encode(bytes.data(), bytes.size());
    return bytes;
}

seed_list media_info_list_seeds()
{
    MediaInfoList audio;
    audio.Add("p", "udp/rtp");
    audio.Add("c", "PCMU");
    audio.Add("c", "G729");
    MediaInfoList texts;
    texts.Add("名称", "坐席一");  // carried as GB18030
    return {encoded(MediaInfoList()), encoded(audio), encoded(texts)};
}

seed_list config_ini_seeds()
{
    const std::string saved = "[LoginSettings]\nAgentID=1001\nAutoLogin=0\n[PortSettings]\nLocalPort=0\n";
    const std::string hand_written =
        "Top=before any header\r\n"
        "[Sound]\r\n"
        "RingFile = ring.wav \r\n"
        "; no key here\r\n"
        "\r\n"
        "[]\n"
        "lost=in a header without a name\n"
        "[Open\n"
        "=empty key\n"
        "[Sound]\n"
        "Volume=80\n";
    return {saved, hand_written};
}

// JSON nested far past any reader's limit, as arrays and as objects.
seed_list deep_json()
{
    constexpr size_t kDepth = 1500;
    std::string objects;
    for (size_t i = 0; i < kDepth; ++i) objects += "{\"a\":";
    objects += "1" + std::string(kDepth, '}');
    return {std::string(kDepth, '[') + std::string(kDepth, ']'), objects};
}

seed_list with(seed_list seeds, const seed_list& more)
{
    seeds.insert(seeds.end(), more.begin(), more.end());
    return seeds;
}

seed_list service_lists_seeds()
{
    std::vector<quorvex::switch_service> services(2);
    services[0] = {2, 11, inet_addr("10.0.0.1"), htons(5060)};
    services[1] = {16, 12, inet_addr("10.0.0.2"), htons(std::numeric_limits<uint16_t>::max())};
    return with({quorvex::switch_services_to_json(services), R"({"ServiceInfo":[{"type":"x"},[],7]})",
                 R"([{"trunk":1,"caller":["8001","8002"]}])"},
                deep_json());
}

std::string le(uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
    return s;
}

std::vector<int16_t> tone(size_t samples)
{
    std::vector<int16_t> pcm(samples);
    for (size_t i = 0; i < samples; ++i) pcm[i] = static_cast<int16_t>(8000 * std::sin(0.35 * static_cast<double>(i)));
    return pcm;
}

std::string wav(const std::vector<int16_t>& samples, uint32_t rate, uint16_t channels, const std::string& before_data)
{
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    std::string w = "WAVEfmt " + le(16, 4) + le(1, 2) + le(channels, 2) + le(rate, 4) + le(rate * 2 * channels, 4) +
                    le(2 * channels, 2) + le(16, 2) + before_data + "data" + le(data, 4);
    w.append(reinterpret_cast<const char*>(samples.data()), data);
    return "RIFF" + le(static_cast<uint32_t>(w.size()), 4) + w;
}

// Whole images, an odd chunk with its pad byte, a data chunk cut short, and an odd last chunk whose
// pad byte is missing.
seed_list wav_data_seeds()
{
    const std::vector<int16_t> pcm = tone(160);
    const std::string whole = wav(pcm, 8000, 1, "");
    return {whole, wav(pcm, 16000, 2, "LIST" + le(3, 4) + "abc" + std::string(1, '\0')),
            whole.substr(0, whole.size() - 7), "RIFF" + le(13, 4) + "WAVE" + "LIST" + le(1, 4) + "x"};
}

// A codec byte, then frames of a tone as the engine's encoders make them, a lost frame and a short one.
seed_list voice_decoders_seeds()
{
    using maker = std::unique_ptr<webrtc::voe::audio_encoder> (*)();
    const maker encoders[] = {webrtc::voe::make_pcma_encoder, webrtc::voe::make_g729_encoder,
                              webrtc::voe::make_ilbc_encoder};
    seed_list seeds;
    for (uint8_t pick = 0; pick < 3; ++pick) {
        const std::unique_ptr<webrtc::voe::audio_encoder> encoder = encoders[pick]();
        const std::vector<int16_t> pcm = tone(static_cast<size_t>(encoder->frame_samples()) * 4);
        std::string seed(1, static_cast<char>(pick));
        std::vector<uint8_t> frame(static_cast<size_t>(encoder->frame_bytes()));
        for (size_t at = 0; at < pcm.size(); at += static_cast<size_t>(encoder->frame_samples())) {
            encoder->encode(pcm.data() + at, frame.data());
            seed += static_cast<char>(frame.size());
            seed.append(frame.begin(), frame.end());
        }
        seed += std::string("\x80\x02\x01\x02", 4);  // a lost frame, then two bytes
        seeds.push_back(seed);
    }
    return seeds;
}

// The call byte (codec in bits 0..2, RTP in bit 3, learning the framing in bit 4), then datagrams
// from the far end and one from a stranger.
seed_list rtp_reception_seeds()
{
    const struct {
        uint8_t codec;
        uint8_t payload_type;
        size_t payload;  // bytes per packet
    } calls[] = {{0, 18, 60}, {2, 8, 80}, {3, 8, 160}, {4, 97, 50}};
    seed_list seeds;
    for (const auto& c : calls) {
        for (const bool rtp : {true, false}) {
            std::string seed(1, static_cast<char>(c.codec | (rtp ? 8 : 0) | 16));
            for (uint32_t n = 0; n < 6; ++n) {
                std::string datagram = rtp ? std::string{char(0x80), char(c.payload_type), 0, char(n)} +
                                                 le(htonl(n * 480), 4) + le(0x11223344, 4)
                                           : le(n, 4);
                datagram += std::string(c.payload, static_cast<char>(0x55 + n));
                seed += static_cast<char>(datagram.size());
                seed += static_cast<char>(n == 5 ? 1 : 0);  // the last from a stranger
                seed += datagram;
            }
            seeds.push_back(seed);
        }
    }
    return seeds;
}

// Records of the reliable-UDP receive target: data, a repeat, an ack, a reset, a keep-alive, junk,
// a clock move past the idle time and a send of the socket's own.
seed_list creditudp_receive_seeds()
{
    return {std::string{0, 5, 0} + "hello" + std::string{0, 5, 0} + "hello" + std::string{7, 6, 1} + "again!",
            std::string{6, 0, 0} + std::string{1, 0, 0} + std::string{6, 1, 0} + std::string{2, 0, 0},
            std::string{0, 2, 1} + "ab" + std::string{3, 0, 1} + std::string{4, 4, 1} + "junk" +
                std::string{5, 70, 0} + std::string{0, 2, 1} + "cd"};
}

seed_list scenario_files_seeds()
{
    return with({platform_sim::demo_scenario(), R"({"agents":[{"corp":7}],"calls":{}})",
                 R"({"addresses":{"nowhere":"127.0.0.1"},"login":{"trunk_settings":[]}})"},
                deep_json());
}

seed_list dial_check_requests_seeds()
{
    return {"GET /check?managerid=1&phone=13800001111 HTTP/1.1\r\nHost: 127.0.0.18\r\n\r\n",
            "POST /check HTTP/1.1\r\n\r\n", "GET /check HTTP/1.1\r\nHost: cut", "GET  HTTP/1.1\r\n\r\n"};
}

// The dispid, the layout length, then the call's arguments: the access code the target's agent holds,
// then the exit call, longer so that it runs after the grant (the fuzzer loads shorter inputs first).
seed_list local_link_frames_seeds()
{
    return {std::string{50, 0} + std::string("1234567", 8), std::string{51, 0} + std::string(16, 'x')};
}

// The catalog index of a (class, type), as the server-replies target picks a kind.
uint8_t kind_of(int32_t msg_class, int32_t msg_type)
{
    const std::vector<quorvex::message_kind>& catalog = quorvex::message_catalog();
    for (size_t i = 0; i < catalog.size(); ++i) {
        const std::unique_ptr<SIPCCMessage> m = catalog[i].make();
        if (m->msgClass == msg_class && m->msgType == msg_type) return static_cast<uint8_t>(i);
    }
    return 0xff;
}

std::string reply_record(uint8_t kind, uint8_t sender, const std::string& bytes)
{
    return std::string{static_cast<char>(kind), static_cast<char>(sender)} +
           le(static_cast<uint32_t>(bytes.size()), 2) + bytes;
}

std::string sample_reply(int32_t msg_class, int32_t msg_type, uint8_t sender)
{
    const uint8_t kind = kind_of(msg_class, msg_type);
    std::unique_ptr<SIPCCMessage> m = quorvex::message_catalog()[kind].make();
    quorvex::message_catalog()[kind].fill_sample(*m);
    return reply_record(kind, sender, serialized(*m));
}

std::string trunk_page(const std::string& json, int32_t pages)
{
    SIPCCMsg_Login_NotifyAgentLogin2Conf page;
    page.serviceList = json;
    page.extraValue1 = pages;
    page.extraFlag1 = 1;
    return reply_record(kind_of(quorvex::Class_Login, quorvex::Type_Login_NotifyAgentLogin2Conf), 0,
                        serialized(page));
}

// The login's replies in order, with trunk pages (one whose groups are no list, one nested deep);
// then every catalog message, filled, from each sender, and timer moves, for a delivered call and
// a talk being cleared.
seed_list server_replies_seeds()
{
    using namespace quorvex;
    const std::string timers = std::string(1, '\xff') + std::string(1, '\x0c') + le(0, 2);
    const std::string head = std::string(1, 0) + sample_reply(Class_Redirect, Type_Redirect_SearchPlatformConf, 1) +
                             sample_reply(Class_Login, Type_Login_UserLoginSucc, 0) +
                             sample_reply(Class_Login, Type_Login_NotifyAgentLoginConf, 0) +
                             sample_reply(Class_Login, Type_Login_GetParkReasonsConf, 0) +
                             sample_reply(Class_Login, Type_Login_QueryIncrementFuncConf, 0);
    seed_list seeds = {head + trunk_page(R"({"trunkGroups":""})", 2) +
                           trunk_page(R"({"trunkGroups":[{"id":"2","callerNumbers":"1;2"}],"callerNo":"8"})", 2) +
                           sample_reply(Class_Redirect, Type_Redirect_GetServiceConf, 0) +
                           sample_reply(Class_ACD, Type_ACD_AgentLoginSucc, 2) + timers,
                       head + trunk_page(deep_json()[0], 1) + timers + timers};
    for (const char scenario : {1, 2}) {
        std::string seed(1, scenario);
        for (size_t kind = 0; kind < message_catalog().size(); ++kind) {
            std::unique_ptr<SIPCCMessage> m = message_catalog()[kind].make();
            message_catalog()[kind].fill_sample(*m);
            const std::string record =
                reply_record(static_cast<uint8_t>(kind), static_cast<uint8_t>(kind % 5), serialized(*m)) + timers;
            if (seed.size() + record.size() > kMaxSeedBytes) {
                seeds.push_back(seed);
                seed.assign(1, scenario);
            }
            seed += record;
        }
        seeds.push_back(seed);
    }
    return seeds;
}

std::string sealed(const CRijndael& cipher, const CreditUDP::header& h, const std::string& body)
{
    char out[CreditUDP::kBufferSize];
    const int size = CreditUDP::seal(cipher, h, body.data(), static_cast<int>(body.size()), out);
    return std::string(out, static_cast<size_t>(size));
}

// A data packet, its ack and a reset as the service seals them, and a bare keep-alive.
seed_list creditudp_datagram_seeds()
{
    const quorvex::transport_key key = quorvex::default_transport_key();
    CRijndael cipher;
    cipher.MakeKey(key.data(), static_cast<int>(key.size()));

    CreditUDP::header data;
    data.id = 7;
    data.max_sends = 10;
    data.dest_ip = inet_addr("127.0.0.5");
    data.dest_port = htons(4000);
    const std::string payload = "hello from the agent";
    data.length = static_cast<int32_t>(payload.size());
    CreditUDP::header ack;
    ack.id = data.id;
    ack.kind = CreditUDP::kind_ack;
    ack.source_ip = data.dest_ip;
    ack.source_port = data.dest_port;
    CreditUDP::header reset;
    reset.kind = CreditUDP::kind_reset;
    reset.dest_ip = data.dest_ip;
    reset.dest_port = data.dest_port;
    return {sealed(cipher, data, payload), sealed(cipher, ack, std::string()),
            sealed(cipher, reset, std::string(CreditUDP::kResetBodySize, '\0')),
            std::string(CreditUDP::kKeepAlive, CreditUDP::kKeepAliveSize)};
}

// What the proxy sends is what it is sent, under the other magic.
std::string proxy_response(const std::string& payload, const char* ip, uint16_t port)
{
    std::string frame;
    const quorvex::tcp_proxy_codec codec(nullptr, [&frame](const char* data, size_t length) {
        frame.assign(data, length);
        return true;
    });
    codec.encode(payload.data(), static_cast<uint32_t>(payload.size()), inet_addr(ip), htons(port));
    const std::string magic = "proxyrsp";
    return frame.replace(0, magic.size(), magic);
}

// Piece sizes, then two frames from the proxy.
seed_list tcp_proxy_frames_seeds()
{
    const std::string frames = proxy_response("first message", "10.0.0.1", 5060) +
                               proxy_response(std::string(300, 'x'), "10.0.0.2", 7000);
    return {std::string("\x00\x07\x13\xff", 4) + frames, std::string("\xff\xff\xff\xff", 4) + frames};
}

// The separator lengths (two bits each), the separators, then the text.
seed_list spliter_seeds()
{
    return {std::string("\x15") + "|,:" + "a,b:c,d|e:f,,g|" + "|:",
            std::string("\x2a") + "||^^::" + "1^^2::3||4^^^^5||||::6",
            std::string("\x06") + "\r\n=" + "Key=Value\r\nOther=\r\n=\r\n"};
}

// Pattern, NUL, text: the dial targets and a few of each construct.
seed_list regexp_seeds()
{
    const std::string nul(1, '\0');
    return {"^([Tt]([0-9]+):)?([0-9]+)$" + nul + "T12:345",
            "^[\\+0-9\\-]+$" + nul + "+86-10",
            "^[a-zA-Z0-9_\\-]+@[a-zA-Z0-9_\\-]+[\\.][a-zA-Z0-9_\\-\\.]+$" + nul + "a_1@b.cn",
            "\\<on\\>|\\d+\\s\\W*(x|yz)?" + nul + "upon on 12 ,yz",
            "[^]a-]*(a|aa)+b" + nul + "]]aaab"};
}

// Cabinets packed by CCabinet, from small files.
seed_list cabinet_reader_seeds()
{
    seed_list seeds;
    const fs::path folder = fs::temp_directory_path() / ("fuzz_seeds_cab_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    for (const std::string& content : {std::string("hello"), std::string(3000, 'x') + "tail"}) {
        const fs::path file = folder / "Update.pkg";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        tambra::CCabinet cabinet;
        if (!cabinet.CompressFile(file.c_str(), nullptr)) continue;
        std::ifstream in(file.string() + ".cab", std::ios::binary);
        seeds.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    fs::remove_all(folder);
    return seeds;
}

// The files the desktop ships, as it reads them.
seed_list source_files(const std::vector<std::string>& paths)
{
    seed_list seeds;
    for (const std::string& path : paths) {
        std::ifstream in(std::string(ORVANTEL_SOURCE_DIR) + "/" + path, std::ios::binary);
        seeds.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return seeds;
}

seed_list xml_dom_seeds()
{
    return with(source_files({"desktop/resources/resource.xml"}),
                {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- c -->\n<a x='1'><![CDATA[<b>]]>&amp;&#x41;<b/></a>"});
}

seed_list language_text_seeds()
{
    return source_files({"desktop/resources/language/en/language.ini", "desktop/resources/language/zh/language.ini"});
}

seed_list desktop_ini_seeds()
{
    return with(config_ini_seeds(), language_text_seeds());
}

// What the dial-check service answers, as the simulator plays it, and forms around it.
seed_list dial_check_reply_seeds()
{
    return {"{\"code\":0}", "{\"code\":-3}", "{\"code\":\"7\"}", "{\"code\":1e3}", "[1]", "{\"code\":null}"};
}

// The register server's service list, and the ACD's talking-agent lists, plain and company-wide.
seed_list session_inputs_seeds()
{
    return with(service_lists_seeds(), {"sup1(Supervisor),16777343,47655|agent2(Agent),33554442,1234|",
                                        "corp|sup1(Supervisor),16777343,47655|x|y,1,2,3|"});
}

// A mode byte, then frames of a tone as the encoder makes them, a lost one and a short one.
seed_list ilbc_decoder_seeds()
{
    seed_list seeds;
    for (const ilbc::frame_mode mode : {ilbc::frame_mode::ms20, ilbc::frame_mode::ms30}) {
        ilbc::encoder encoder(mode);
        const std::vector<int16_t> pcm = tone(static_cast<size_t>(encoder.frame_samples()) * 3);
        std::string seed(1, static_cast<char>(mode == ilbc::frame_mode::ms30 ? 3 : 2));
        std::vector<uint8_t> frame(static_cast<size_t>(encoder.frame_bytes()));
        for (size_t at = 0; at < pcm.size(); at += static_cast<size_t>(encoder.frame_samples())) {
            encoder.encode(pcm.data() + at, frame.data());
            seed += '\0';
            seed.append(frame.begin(), frame.end());
        }
        seed += std::string("\x01\x0a\x01\x02", 4);
        seeds.push_back(seed);
    }
    return seeds;
}

// Requests as business pages send them, with the token and with the origin.
seed_list command_requests_seeds()
{
    return {"GET /?action=voice_play&id=000007&token=0123456789abcdef0123456789abcdef HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
            "GET /?callback=jsoncallback&action=voice_stop HTTP/1.1\r\nOrigin: https://crm.acme.invalid\r\n\r\n",
            "GET /?action=voice_pause&token=0123456789abcdef0123456789abcdef#x HTTP/1.1\r\n\r\n",
            "GET /?action=voice_continue HTTP/1.1\r\norigin:https://crm.acme.invalid\r\n\r\n"};
}

std::string base64(const std::string& text)
{
    std::string out(text.size() * 2 + 4, '\0');
    out.resize(static_cast<size_t>(quorvex::base64_encode(out.data(), text.data(), static_cast<int>(text.size()))));
    return out;
}

// Lists as the voice-pattern server sends them: Base64 of the base address and the entries.
seed_list speech_script_list_seeds()
{
    return {base64("http://10.0.0.7:8080/voice/|6,welcome.mp3;12,hold music.mp3;7,sub/dir/x.mp3"),
            base64("https://scripts.acme.invalid|1,../escape.mp3;2,a.mp3.mp3;x,bad.mp3;3,ok.mp3,extra"),
            base64("http://h/|")};
}

// The video window's messages as the service posts them.
seed_list window_messages_seeds()
{
    seed_list seeds;
    for (const platform::video_window_messages& m : {platform::kLocalVideoMessages, platform::kRemoteVideoMessages}) {
        seeds.push_back(platform::window_channel::encode({m.open, 123456, 1, "orvantel_ring_ab"}));
        seeds.push_back(platform::window_channel::encode({m.size, 640, 480, ""}));
        seeds.push_back(platform::window_channel::encode({m.frame, 42, 0, ""}));
    }
    return seeds;
}

std::string length_records(const std::vector<std::vector<uint8_t>>& datagrams)
{
    std::string seed;
    for (const std::vector<uint8_t>& d : datagrams) {
        if (d.size() > 255) continue;
        seed += static_cast<char>(d.size());
        seed.append(d.begin(), d.end());
    }
    return seed;
}

// A picture as the packetizer sends it (single NAL units and FU-A pieces), and the channel's RTCP.
// File tables as the update server packs them: none, one file, a program beside a plain file.
seed_list update_table_seeds()
{
    return {platform_sim::update_table({}), platform_sim::update_table({{"note.txt", 0, "new version"}}),
            platform_sim::update_table({{"Update", 1, "#!/bin/sh\n"}, {"readme.txt", 0, std::string(300, 'r')}})};
}

seed_list video_rtp_rtcp_seeds()
{
    webrtc::h264_packetizer packetizer(125, 0x1234);
    std::vector<uint8_t> sps = {0x67, 0x42, 0x00, 0x1f}, idr(600, 0x11);
    idr[0] = 0x65;
    std::vector<std::vector<uint8_t>> packets;
    packetizer.packetize({sps, idr}, 90000, packets);
    webrtc::report_block block;
    block.source_ssrc = 0x1234;
    block.fraction_lost = 12;
    block.highest_sequence = 3;
    std::vector<std::vector<uint8_t>> with_rtcp = packets;
    with_rtcp.push_back(webrtc::build_compound_rtcp(0x99, &block, true));
    with_rtcp.push_back(webrtc::build_compound_rtcp(0x99, nullptr, false));
    return {length_records(packets), length_records(with_rtcp)};
}

// Registry files as setups leave them: folders noted (names with a backslash, '%' and bytes that are no
// UTF-8; a plain path as an earlier installer noted it), files held, a product's record.
seed_list registry_file_seeds()
{
    seed_list seeds;
    char folder[] = "/tmp/registry_file_seedXXXXXX";
    if (!::mkdtemp(folder)) return seeds;
    const std::string file = std::string(folder) + "/HKEY_LOCAL_MACHINE.ini";
    {
        RegistryStore machine(file);
        LeaveFolder(machine, "/home/user/my\\apps");
        LeaveFolder(machine, "/opt/100%41/caf\xe9\xff");
        machine.CreateKey(std::string(kLeftFoldersKey) + "\\/opt/Orvantel plain");
        HoldFile(machine, "/home/user/Desktop/Client-\xff.desktop", "Second");
        machine.SetString(std::string(kProductsKey) + "\\Orvantel", "path", "/opt/Orvantel");
    }
    std::ifstream in(file, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ::unlink(file.c_str());
    ::rmdir(folder);
    return seeds;
}

// Journals as an install leaves them: every action class, and the running install's file (its count
// in the wide form) with what it set aside.
seed_list install_journal_seeds()
{
    InstallJournal journal;
    journal.Add<iInstallStruct::ActionDirectory>("/opt/Orvantel");
    journal.Add<iInstallStruct::ActionFile>("/opt/Orvantel/Tambra_Client");
    journal.Add<iInstallStruct::ActionComponent>(true, "/opt/Orvantel/lib.so", "lib.so", false, true);
    journal.Add<iInstallStruct::ActionRun>(7);
    journal.Add<iInstallStruct::ActionRegister>("SOFTWARE\\orvantel", "Orvantel");
    journal.Add<iInstallStruct::ActionMimeDefault>("/root/.config/mimeapps.list", "x-scheme-handler/ipcccall",
                                                   "other.desktop", "orvantel-ipcccall.desktop");
    journal.Add<iInstallStruct::ActionFile>("/opt/Orvantel/" + std::string(300, 'p'));
    auto count = std::make_unique<iInstallStruct::ActionRegistryValue>("SOFTWARE\\orvantel\\common\\path.xml", "reference",
                                                                       std::nullopt, "1", "2");
    count->stamp = "0123456789abcdef0123456789abcdef";
    count->status = iInstallStruct::ActionRegistryValue::kMade;
    journal.Append(std::move(count));
    seed_list seeds = {journal.Serialize()};
    char folder[] = "/tmp/install_journal_seedXXXXXX";
    if (!::mkdtemp(folder)) return seeds;
    const std::string file = std::string(folder) + "/uninst.al.pending";
    std::string error;
    if (journal.OpenFile(file, error)) {
        journal.Add<iInstallStruct::ActionBackup>("/opt/Orvantel/a.txt", "/opt/Orvantel/a.txt.orvantel-old");
        journal.Add<iInstallStruct::ActionBackup>("/opt/Orvantel/b.txt", "");
        journal.CloseFile();
        std::ifstream in(file, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ::unlink(file.c_str());
    ::rmdir(folder);
    return seeds;
}

bool write_seeds(const fs::path& folder, const seed_list& seeds)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return false;
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream out(folder / std::to_string(i), std::ios::binary);
        out.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
        if (!out) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    if (quorvex::message_catalog().size() > std::numeric_limits<unsigned char>::max() + 1u) {
        std::fprintf(stderr, "the message target picks a class by one byte: too many classes\n");
        return 1;
    }
    const fs::path root = argv[1];
    const bool written = write_seeds(root / "messages", message_seeds()) &&
                         write_seeds(root / "media_info_list", media_info_list_seeds()) &&
                         write_seeds(root / "config_ini", config_ini_seeds()) &&
                         write_seeds(root / "service_lists", service_lists_seeds()) &&
                         write_seeds(root / "creditudp_datagram", creditudp_datagram_seeds()) &&
                         write_seeds(root / "tcp_proxy_frames", tcp_proxy_frames_seeds()) &&
                         write_seeds(root / "spliter", spliter_seeds()) &&
                         write_seeds(root / "regexp", regexp_seeds()) &&
                         write_seeds(root / "cabinet_reader", cabinet_reader_seeds()) &&
                         write_seeds(root / "zip_reader", zip_reader_seeds()) &&
                         write_seeds(root / "wav_data", wav_data_seeds()) &&
                         write_seeds(root / "voice_decoders", voice_decoders_seeds()) &&
                         write_seeds(root / "rtp_reception", rtp_reception_seeds()) &&
                         write_seeds(root / "creditudp_receive", creditudp_receive_seeds()) &&
                         write_seeds(root / "scenario_files", scenario_files_seeds()) &&
                         write_seeds(root / "dial_check_requests", dial_check_requests_seeds()) &&
                         write_seeds(root / "server_replies", server_replies_seeds()) &&
                         write_seeds(root / "local_link_frames", local_link_frames_seeds()) &&
                         write_seeds(root / "xml_dom", xml_dom_seeds()) &&
                         write_seeds(root / "language_text", language_text_seeds()) &&
                         write_seeds(root / "desktop_ini", desktop_ini_seeds()) &&
                         write_seeds(root / "dial_check_reply", dial_check_reply_seeds()) &&
                         write_seeds(root / "session_inputs", session_inputs_seeds()) &&
                         write_seeds(root / "ilbc_decoder", ilbc_decoder_seeds()) &&
                         write_seeds(root / "command_requests", command_requests_seeds()) &&
                         write_seeds(root / "speech_script_list", speech_script_list_seeds()) &&
                         write_seeds(root / "window_messages", window_messages_seeds()) &&
                         write_seeds(root / "video_rtp_rtcp", video_rtp_rtcp_seeds()) &&
                         write_seeds(root / "update_table", update_table_seeds()) &&
                         write_seeds(root / "install_journal", install_journal_seeds()) &&
                         write_seeds(root / "registry_file", registry_file_seeds());
    if (!written) {
        std::fprintf(stderr, "cannot write the seeds under %s\n", argv[1]);
        return 1;
    }
    return 0;
}

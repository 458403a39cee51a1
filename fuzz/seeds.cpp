// Writes the seed inputs of the fuzz targets: <folder>/<target>/<n> for the folder given as the one
// argument, made by encoding sample messages, lists and texts.

#include "desktop/foundation/CCabinet.h"
#include "service/foundation/ini_text.h"
#include "service/foundation/messaging/tcp_proxy_codec.h"
#include "service/foundation/public/CreditUDPPacket.h"
#include "service/foundation/public/TransportKey.h"
#include "service/protocol/IPCCMsgExchanger.h"
#include "service/protocol/MediaInfoList.h"
#include "service/protocol/message_catalog.h"
#include "service/protocol/switchover_messages.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using seed_list = std::vector<std::string>;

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
    quorvex::ini_sections sections;
    sections["LoginSettings"] = {"LoginSettings", {{"AgentID", "1001"}, {"AutoLogin", "0"}}};
    sections["PortSettings"] = {"PortSettings", {{"LocalPort", "0"}}};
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
    return {quorvex::format_ini(sections), hand_written};
}

seed_list service_lists_seeds()
{
    std::vector<quorvex::switch_service> services(2);
    services[0] = {2, 11, inet_addr("10.0.0.1"), htons(5060)};
    services[1] = {16, 12, inet_addr("10.0.0.2"), htons(std::numeric_limits<uint16_t>::max())};
    return {quorvex::switch_services_to_json(services), R"({"ServiceInfo":[{"type":"x"},[],7]})",
            R"([{"trunk":1,"caller":["8001","8002"]}])"};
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
                         write_seeds(root / "cabinet_reader", cabinet_reader_seeds());
    if (!written) {
        std::fprintf(stderr, "cannot write the seeds under %s\n", argv[1]);
        return 1;
    }
    return 0;
}

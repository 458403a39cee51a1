/*
 * Answers the script-list request and file downloads from memory, over two HTTP listeners that
 * share one answer function. The setters replace the list, the port that gives it and the files,
 * and the next request sees the change. One lock covers that state and the record of requests,
 * since the listeners' threads and the caller both use them.
 */
#include "tools/platform_sim/voice_pattern_server.h"

#include "service/foundation/base64.h"

namespace platform_sim {
namespace {

constexpr const char* kListPath = "/hs/getvoiceinfo.php?";
constexpr const char* kFilesPath = "/scripts/";

std::string base64(const std::string& text)
{
    // A last partial group of three bytes takes four characters too: 4 bytes of text need 8, and
    // the buffer holds 4 * (4 / 3 + 1) + 1 = 9.
    std::vector<char> out(4 * (text.size() / 3 + 1) + 1);
    const int n = quorvex::base64_encode(out.data(), text.data(), static_cast<int>(text.size()));
    return std::string(out.data(), static_cast<size_t>(n));
}

}  // namespace

voice_pattern_server::voice_pattern_server(const std::string& address) : address_(address)
{
    for (uint16_t port : {kListPort, kFallbackListPort}) {
        listeners_.push_back(std::make_unique<http_listener>(
            "voice-pattern server", address, port, [this, port](const std::string& target) { return answer(port, target); }));
    }
}

std::string voice_pattern_server::base_address() const
{
    return "http://" + address_ + ":" + std::to_string(kListPort) + kFilesPath;
}

void voice_pattern_server::set_list(const std::string& text)
{
    const std::lock_guard<std::mutex> guard(lock_);
    list_ = text;
}

void voice_pattern_server::answer_list_on(uint16_t port)
{
    const std::lock_guard<std::mutex> guard(lock_);
    list_port_ = port;
}

void voice_pattern_server::set_file(const std::string& path, std::string bytes)
{
    const std::lock_guard<std::mutex> guard(lock_);
    files_[path] = std::move(bytes);
}

std::vector<std::string> voice_pattern_server::requests(uint16_t port) const
{
    const std::lock_guard<std::mutex> guard(lock_);
    const auto found = requests_.find(port);
    return found == requests_.end() ? std::vector<std::string>() : found->second;
}

http_answer voice_pattern_server::answer(uint16_t port, const std::string& target)
{
    const std::lock_guard<std::mutex> guard(lock_);
    requests_[port].push_back(target);
    // A list request on the wrong port, or with no list set, still gets status 200 with an empty
    // body, not a 404.
    if (target.rfind(kListPath, 0) == 0) return {200, "text/plain", port == list_port_ && !list_.empty() ? base64(list_) : ""};
    const std::string files = kFilesPath;
    // Files are found on the list port alone; "/scripts/a%20b.mp3" there looks up "a b.mp3".
    const auto file = port == kListPort && target.rfind(files, 0) == 0 ? files_.find(percent_decoded(target.substr(files.size())))
                                                                       : files_.end();
    if (file == files_.end()) return {404, "text/plain", ""};
    return {200, "audio/mpeg", file->second};
}

}  // namespace platform_sim

/*
 * Keeps a folder of speech scripts in step with a server's list and plays them as raw audio to two
 * readers. One downloader thread runs passes that fetch the list, download missing MP3 files,
 * convert them to WAV and delete files no longer listed. Commands arrive through HttpServer, whose
 * target is this object; PlayVoice loads a file into pcm_, and ReadCallAudio and ReadLocalAudio
 * then consume it at their own pace. pass_lock_ guards the scheduling of passes and play_lock_ the
 * playback state, while ready_ turns new playback away during a pass.
 */
#include "service/speech/VoicePatter.h"

#include "service/foundation/Spliter.h"
#include "service/foundation/base64.h"
#include "service/foundation/folders.h"
#include "service/foundation/http_get.h"
#include "service/foundation/ini_file.h"
#include "service/foundation/net_helpers.h"
#include "service/foundation/resolve_host.h"
#include "service/foundation/time_texts.h"
#include "service/speech/mp3_to_wav.h"
#include "platform/file_streams.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>

namespace quorvex {
namespace {

constexpr const char* kSection = "VoicePatter";
constexpr const char* kHostKey = "ServerHost";          // the voice-pattern server; none by default
constexpr const char* kOriginKey = "BusinessOrigin";    // pages of this origin may command without the token
constexpr const char* kPortKey = "CommandPort";         // the command server's port
constexpr long kConnectTimeoutS = 10;
constexpr long kTransferTimeoutS = 60;

// Strips spaces only; tabs and line breaks stay. Text made up of spaces gives an empty string.
std::string trimmed(const std::string& text)
{
    const size_t begin = text.find_first_not_of(' ');
    if (begin == std::string::npos) return std::string();
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

std::vector<std::string> listing(const std::string& dir, bool& ok)
{
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(dir, error);
    // Reports whether the directory could be opened; an error later in the walk just ends the list
    // early.
    ok = !error;
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error)) names.push_back(it->path().filename().string());
    }
    return names;
}

// Each part of a server path percent-encoded, the separators kept.
std::string encoded_path(const std::string& path)
{
    std::string out;
    size_t begin = 0;
    for (;;) {
        const size_t slash = path.find('/', begin);
        // Empty parts survive, so a leading or doubled slash comes out unchanged.
        out += url_escape(path.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin));
        if (slash == std::string::npos) return out;
        out += '/';
        begin = slash + 1;
    }
}

size_t write_file(char* data, size_t size, size_t count, void* user)
{
    const int fd = *static_cast<int*>(user);
    const size_t bytes = size * count;
    // Returning fewer bytes than offered makes curl abort the transfer, so a full disk or a short
    // write fails the download.
    return ::write(fd, data, bytes) == static_cast<ssize_t>(bytes) ? bytes : 0;
}

// Ends a transfer past the cap, or once the pass is told to stop.
int progress_check(void* stop, curl_off_t, curl_off_t now, curl_off_t, curl_off_t)
{
    // Backs up CURLOPT_MAXFILESIZE_LARGE, which can refuse a file up front only when the server
    // announces its size. A non-zero result aborts the transfer.
    return now > VoicePatter::kMaxDownloadBytes || static_cast<std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

}  // namespace

std::shared_ptr<VoicePatter> VoicePatter::Instance()
{
    static std::mutex lock;
    static std::shared_ptr<VoicePatter> instance;
    const std::lock_guard<std::mutex> guard(lock);
    // Built with make_shared because StartServer calls shared_from_this, which needs an owning
    // shared_ptr.
    if (!instance) instance = std::make_shared<VoicePatter>(get_data_dir() + "/VoicePatter", get_log_dir() + "/VoicePatrer");
    return instance;
}

VoicePatter::VoicePatter(std::string script_dir, std::string log_dir)
    : script_dir_(std::move(script_dir)), log_dir_(std::move(log_dir))
{
}

VoicePatter::~VoicePatter()
{
    {
        const std::lock_guard<std::mutex> guard(pass_lock_);
        // closing_ stops run_passes from taking another pass, and stop_ ends the one in progress.
        closing_ = true;
        pass_pending_ = false;
        stop_ = true;
    }
    // Outside the lock, because run_passes takes pass_lock_ again before it ends.
    if (downloader_.joinable()) downloader_.join();
    server_->Stop();
}

// Turns a list entry into the name its WAV file gets, or an empty string if the entry is unusable:
// "12,hello.mp3" becomes "12,hello.wav". The digits before the first comma are the id that
// PlayVoice searches by, so an entry without them is refused.
std::string VoicePatter::local_name(const std::string& entry_text)
{
    const std::string name = trimmed(entry_text);
    const size_t mp3 = name.rfind(".mp3");
    if (mp3 == std::string::npos || mp3 == 0) return std::string();
    const size_t comma = name.find(',');
    if (comma == 0 || comma == std::string::npos) return std::string();
    if (!std::all_of(name.begin(), name.begin() + static_cast<long>(comma), [](unsigned char c) { return std::isdigit(c); }))
        return std::string();
    // Anything after the last ".mp3" is dropped with it.
    const std::string local = name.substr(0, mp3) + ".wav";
    // The name comes from the server and is joined to script_dir_, so separators, ".." and control
    // characters are refused to keep the file inside that folder.
    const bool unsafe = local.find("..") != std::string::npos ||
                        std::any_of(local.begin(), local.end(), [](unsigned char c) {
                            return c < 0x20 || c == 0x7f || c == '/' || c == '\\';
                        });
    return unsafe ? std::string() : local;
}

// A request during a running pass cuts that pass short and leaves its agent id for the same
// thread. Several requests in a row collapse into one pass for the last id.
void VoicePatter::StartDownload(const std::string& agent_id)
{
    const std::lock_guard<std::mutex> guard(pass_lock_);
    next_agent_ = agent_id;
    pass_pending_ = true;
    stop_ = true;
    if (passing_) return;  // the running thread takes the pass next
    // A thread that has given up passing only has its return left: the join is no wait.
    if (downloader_.joinable()) downloader_.join();
    passing_ = true;
    downloader_ = std::thread([this] { run_passes(); });
}

void VoicePatter::StopDownload()
{
    const std::lock_guard<std::mutex> guard(pass_lock_);
    pass_pending_ = false;
    stop_ = true;
}

void VoicePatter::run_passes()
{
    std::unique_lock<std::mutex> lock(pass_lock_);
    while (pass_pending_ && !closing_) {
        const std::string agent_id = next_agent_;
        pass_pending_ = false;
        // Cleared under the lock together with taking the request, so a StopDownload that comes
        // later is not wiped out.
        stop_ = false;
        lock.unlock();
        download(agent_id);
        lock.lock();
    }
    // Set in the same hold of the lock as the last look at pass_pending_. StartDownload therefore
    // either gets its request seen by this thread or finds passing_ false and starts a new one.
    passing_ = false;
}

bool VoicePatter::StopServer()
{
    server_->Stop();
    // The server's target is a shared_ptr to this object, so until it is cleared the two keep each
    // other alive.
    server_->SetTarget(nullptr);
    return true;
}

void VoicePatter::StartServer(const std::string& token, fd_watcher& watcher)
{
    ini_file ini;
    int32_t port = ini.get_int(kSection, kPortKey);
    // A missing, zero or out-of-range setting such as 70000 falls back to the default port.
    if (port <= 0 || port > 65535) port = HttpServer::kDefaultPort;
    // Target and access are set before Start, so the first connection already finds them in place.
    server_->SetTarget(shared_from_this());
    server_->SetAccess(token, ini.get_string(kSection, kOriginKey));
    server_->Start(watcher, static_cast<uint16_t>(port));
}

void VoicePatter::log(const std::string& text)
{
    // Command threads and the downloader both write here; the lock keeps their lines whole.
    const std::lock_guard<std::mutex> guard(log_lock_);
    std::error_code error;
    std::filesystem::create_directories(log_dir_, error);
    platform::output_file out(log_dir_ + "/VoicePatrer.log", platform::output_file::append);
    out << now_datetime_string() << "  " << text << "\r\n";
}

void VoicePatter::download(const std::string& agent_id)
{
    log("VoicePatter 开始下载！");
    ready_ = false;
    ready_list_.clear();
    // Its destructor sets ready_ again on whichever return ends the pass, so a failed or stopped
    // pass does not leave playback blocked.
    struct ready_again {
        std::atomic<bool>& flag;
        ~ready_again() { flag = true; }
    } on_exit{ready_};
    if (!mp3_decoder_available()) {
        log("VoicePatter libmp3lame.dll函数加载失败");
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(script_dir_, error);
    bool listed = false;
    // Taken before anything is downloaded. It decides which scripts can be skipped and, at the
    // end, which files are deleted, including .part files left by an interrupted pass.
    const std::vector<std::string> existing = listing(script_dir_, listed);
    if (!listed) {
        log("VoicePatter文件列表获取失败,原因是无法创建目录，path=" + script_dir_);
        return;
    }
    const std::string host = ini_file().get_string(kSection, kHostKey);
    std::vector<uint32_t> addresses;
    // The second call is a retry, made only if the first lookup failed.
    if (host.empty() || (!resolve_host(addresses, kResolveTimeoutMs, host) &&
                         !resolve_host(addresses, kResolveTimeoutMs, host)) || addresses.empty()) {
        log("VoicePatter解析域名“" + host + "”失败");
        return;
    }
    const std::string ip = ip_to_string(addresses[0]);
    log("VoicePatter ip = " + ip + ", port = " + std::to_string(kListPort));
    std::string reply;
    std::string url;
    // The fallback port is tried only when the first gives an empty reply; url keeps the last
    // address tried for the log line below.
    for (uint16_t port : {kListPort, kFallbackListPort}) {
        url = "http://" + ip + ":" + std::to_string(port) + "/hs/getvoiceinfo.php?agentid=" + url_escape(agent_id) +
              "&sign=" + std::to_string(std::time(nullptr));
        if (stop_) return;
        http_get(url, reply, kListTimeoutMs, &stop_);
        if (!reply.empty()) break;
    }
    if (stop_) return;
    if (reply.empty()) {
        log("VoicePatter 请求列表失败，requst=" + url);
        return;
    }
    log("VoicePatter 请求列表结果：" + reply);
    // Base64 turns 4 characters into 3 bytes, so twice the reply length leaves ample room.
    std::vector<char> decoded(reply.size() * 2 + 1);
    const int32_t size = base64_decode(decoded.data(), reply.c_str(), static_cast<int32_t>(reply.size()));
    // A negative result from the decoder becomes an empty text, which the format check below
    // rejects.
    const std::string text(decoded.data(), static_cast<size_t>(std::max(size, 0)));
    const CSpliter parts(text, "|", ";", ",");
    // The expected form is "base|12,hello.mp3;13,bye.mp3": the download base, a bar, then entries
    // separated by semicolons.
    if (parts.children.size() != 2 || parts.children[0].value.empty() || parts.children[1].value.empty()) {
        log("VoicePatter文件列表获取内容格式错，response=" + text);
        return;
    }
    std::string base = trimmed(parts.children[0].value);
    if (base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0) {
        log("VoicePatter 下载地址不是http或https，base=" + base);
        return;
    }
    // back() needs a non-empty string, which the prefix check above guarantees.
    if (base.back() != '/') base += '/';
    for (const CSpliter& entry : parts.children[1].children) {
        // Stopping returns before the deletion loop, so a pass that was cut short removes none of
        // the older scripts.
        if (stop_) return;
        if (entry.children.size() != 2) continue;
        const std::string local = local_name(entry.value);
        if (local.empty()) {
            if (entry.value.find(".mp3") != std::string::npos) log("VoicePatter 话术名称不安全，已跳过：" + entry.value);
            continue;
        }
        // Compared by name alone: a script whose content changed on the server under the same name
        // is not fetched again.
        if (std::find(existing.begin(), existing.end(), local) != existing.end()) {
            ready_list_.push_back(local);
            continue;
        }
        const std::string web = base + encoded_path(trimmed(entry.children[1].value));
        // For "12,hello.wav" this is "12,hello.wav.mp3.part"; it does not end in ".wav", so
        // PlayVoice never picks it up.
        const std::string mp3_path = script_dir_ + "/" + local + ".mp3.part";
        if (!download_script(web, mp3_path)) {
            log("话术下载失败，webpath  =" + web);
            continue;
        }
        log("话术下载成功，webpath  =" + web);
        const std::string wav_path = script_dir_ + "/" + local;
        const bool converted = lame_Mp3_to_Wav(mp3_path, wav_path);
        std::remove(mp3_path.c_str());
        if (converted) ready_list_.push_back(local);
        else log("VoicePatter 话术转换失败：" + local);
    }
    for (const std::string& name : existing) {
        if (std::find(ready_list_.begin(), ready_list_.end(), name) == ready_list_.end())
            std::remove((script_dir_ + "/" + name).c_str());
    }
    log("VoicePatter 下载完成！");
}

// Into a new file of ours only (no link followed), http or https, capped.
bool VoicePatter::download_script(const std::string& url, const std::string& path)
{
    // O_EXCL refuses an existing file, so a leftover from an earlier pass has to go first.
    std::remove(path.c_str());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    CURL* curl = curl_easy_init();
    bool ok = false;
    if (curl != nullptr) {
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_file);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fd);
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxDownloadBytes));
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress_check);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stop_);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTransferTimeoutS);
        // Without this the body of an HTTP error page would be stored and passed on as an MP3.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        // Keeps curl from using signals for its time-outs, which is unsuitable in a program with
        // several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        ok = curl_easy_perform(curl) == CURLE_OK;
        curl_easy_cleanup(curl);
    }
    ::close(fd);
    // Also covers a failed curl_easy_init, where ok is still false and the new file is empty.
    if (!ok) std::remove(path.c_str());
    return ok;
}

void VoicePatter::PlayVoice(int32_t id)
{
    log("VoicePatter,收到PlayVoice消息,id = " + std::to_string(id));
    if (!ready_) {
        log("VoicePatter,正在下载,无法播放");
        return;
    }
    bool listed = false;
    const std::vector<std::string> names = listing(script_dir_, listed);
    if (!listed) {
        log("VoicePatter文件列表获取失败，path=" + script_dir_);
        return;
    }
    // The comma is part of the prefix, so id 1 looks for "1," and does not match "12,hello.wav".
    const std::string prefix = std::to_string(id) + ",";
    std::string file;
    // There is no early exit, so if several files share an id, the last one in directory order is
    // played.
    for (const std::string& name : names)
        if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".wav") == 0) file = name;
    if (file.empty()) {
        log("VoicePatter PlayVoice 没有找到播放文件,id=" + std::to_string(id) + ",");
        return;
    }
    platform::input_file in(script_dir_ + "/" + file);
    if (!in.seekg(0, std::ios::end)) {
        log("VoicePatter PlayVoice 播放文件打开异常,id=" + std::to_string(id) + ",");
        return;
    }
    const auto size = static_cast<size_t>(in.tellg());
    if (size <= kWavHeader) {
        log("VoicePatter PlayVoice 播放文件ftell异常,fileSize=" + std::to_string(size));
        return;
    }
    // The header is skipped by its fixed length and the rest is taken as samples, cut at
    // kMaxPcmBytes.
    std::vector<char> pcm(std::min(size - kWavHeader, kMaxPcmBytes));
    in.seekg(static_cast<std::streamoff>(kWavHeader));
    in.read(pcm.data(), static_cast<std::streamsize>(pcm.size()));
    // Shrinks the buffer to what was really read, so the readers do not play zeros after a short
    // read.
    pcm.resize(static_cast<size_t>(in.gcount()));
    if (pcm.empty()) {
        log("VoicePatter PlayVoice 播放文件读写异常,readSize=0");
        return;
    }
    // Locked only now that the file is in memory, so audio readers wait for a move and not for the
    // disk. A script already playing is replaced, and both positions start over.
    const std::lock_guard<std::mutex> guard(play_lock_);
    pcm_ = std::move(pcm);
    call_pos_ = 0;
    local_pos_ = 0;
    state_ = playing;
}

void VoicePatter::StopVoice()
{
    log("VoicePatter,收到StopVoice消息");
    if (!ready_) return;
    const std::lock_guard<std::mutex> guard(play_lock_);
    release_locked();
}

void VoicePatter::PauseVoice()
{
    log("VoicePatter,收到PauseVoice消息");
    if (!ready_) return;
    const std::lock_guard<std::mutex> guard(play_lock_);
    // The buffer and both positions stay, so ContinueVoice resumes where each reader stopped;
    // until then the readers get -1.
    state_ = paused;
}

void VoicePatter::ContinueVoice()
{
    log("voicePatter,收到ContinueVoice消息");
    const std::lock_guard<std::mutex> guard(play_lock_);
    // If nothing is loaded the readers still return -1, because they also test for an empty
    // buffer.
    state_ = playing;
}

int32_t VoicePatter::state() const
{
    const std::lock_guard<std::mutex> guard(play_lock_);
    return state_;
}

// The caller must hold play_lock_.
void VoicePatter::release_locked()
{
    pcm_.clear();
    // clear alone keeps the capacity, and with it the memory of a long script.
    pcm_.shrink_to_fit();
    call_pos_ = 0;
    local_pos_ = 0;
    state_ = idle;
}

// Returns the number of bytes copied, or -1 when there is nothing to play. The count can be less
// than asked and the rest of out is left untouched: 1,000 bytes read 320 at a time give 320, 320,
// 320, 40 and then -1.
int VoicePatter::ReadCallAudio(char* out, int bytes)
{
    const std::lock_guard<std::mutex> guard(play_lock_);
    if (state_ != playing || pcm_.empty() || out == nullptr || bytes <= 0) return -1;
    if (call_pos_ < pcm_.size()) {
        const size_t n = std::min(static_cast<size_t>(bytes), pcm_.size() - call_pos_);
        std::copy_n(pcm_.data() + call_pos_, n, out);
        call_pos_ += n;
        return static_cast<int>(n);
    }
    // The buffer is shared with the local reader, so it is released only once that one has reached
    // the end too; until then this side just gets -1.
    if (local_pos_ >= pcm_.size()) release_locked();
    return -1;
}

// Same contract as ReadCallAudio with a position of its own, so neither reader takes bytes from
// the other. Whichever finds both at the end releases the buffer and sets the state to idle.
int VoicePatter::ReadLocalAudio(char* out, int bytes)
{
    const std::lock_guard<std::mutex> guard(play_lock_);
    if (state_ != playing || pcm_.empty() || out == nullptr || bytes <= 0) return -1;
    if (local_pos_ < pcm_.size()) {
        const size_t n = std::min(static_cast<size_t>(bytes), pcm_.size() - local_pos_);
        std::copy_n(pcm_.data() + local_pos_, n, out);
        local_pos_ += n;
        return static_cast<int>(n);
    }
    if (call_pos_ >= pcm_.size()) release_locked();
    return -1;
}

}  // namespace quorvex

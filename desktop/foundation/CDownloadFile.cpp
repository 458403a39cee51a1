/*
 * Downloads one URL through libcurl into a temporary file and renames that to the target after
 * success. Download parses the URL and picks an id, run_transfer checks the scheme and opens the
 * temporary file, and a transfer object does the work: HTTP first probes with a small request and
 * then fetches, while FTP and local files go straight to the fetch. libcurl calls back into
 * on_data, which checks the answer before the first byte is written and posts progress through the
 * owner. The length of the temporary file decides where a later attempt resumes.
 */
#include "desktop/foundation/CDownloadFile.h"

#include "desktop/foundation/COVInternetSession.h"
#include "platform/files.h"
#include "platform/tick_count.h"
#include "service/foundation/Logging.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace tambra {

namespace {

// A later attempt finds the bytes already kept by this name, so changing the suffix strands
// partial files left under the old one.
constexpr const char* kTempSuffix = ".ov!";
constexpr const char* kAgentPrefix = "Update Download ";
constexpr uintptr_t kSessionContext = 1;
// Has three uses that must agree: the buffer size asked of libcurl, the amount the size request
// reads, and the size by which report_progress tells a full block from a short one.
constexpr size_t kBlock = 2048;
constexpr const char* kHtmlMarker = "<!DOCTYPE HTML";
constexpr const char* kAccept = "Accept: */*";
constexpr const char* kUserAgent = "User-Agent:  Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)";
constexpr const char* kNoCache = "Pragma: no-cache";
constexpr const char* kKnownSchemes[] = {"http", "https", "ftp", "file"};
constexpr long kMaxRedirects = 5;
// No limits of the component's own beyond these, which stand in for the system defaults a stalled
// connection would otherwise meet.
constexpr long kConnectTimeoutSeconds = 60;
// Together with a speed limit of 1 byte per second, this ends a transfer that has practically
// stood still for 60 seconds.
constexpr long kStallSeconds = 60;
constexpr auto kRenameRetryDelay = std::chrono::milliseconds(1000);
constexpr int kIdRange = 32768;

// The codes up to kFirstBlock are posted bare; the ones from kTotal on share wparam with the
// download id, so they must stay below 65536.
constexpr uint32_t kStarting = 1;
constexpr uint32_t kSizeKnown = 2;
constexpr uint32_t kDataOpen = 3;
constexpr uint32_t kFirstBlock = 4;
constexpr uint32_t kTotal = 16;
constexpr uint32_t kResumed = 32;
constexpr uint32_t kReceived = 48;
constexpr uint32_t kSpeed = 64;
constexpr uint32_t kComplete = 80;

void init_curl_once()
{
    // curl_global_init has to come before other libcurl use and should not race with itself, so
    // the first caller runs it while concurrent callers wait.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct curl_cleanup {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    void operator()(char* text) const { curl_free(text); }
};
template <class T>
using curl_ptr = std::unique_ptr<T, curl_cleanup>;

// The URL split by libcurl; null when the text is not a URL.
curl_ptr<CURLU> parse_url(const char* text)
{
    curl_ptr<CURLU> url(curl_url());
    // The flag lets schemes through that libcurl itself cannot handle. They are turned down later
    // by scheme_allowed, which leads to a log line naming the scheme. Text without a scheme is
    // refused here.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text, CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return nullptr;
    return url;
}

std::string url_part(CURLU* url, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return std::string();
    // Frees libcurl's string after the return value has been copied from it.
    const curl_ptr<char> owned(text);
    return text;
}

// The URL as it may be logged: without the user name and password it may carry.
std::string loggable(const std::string& text)
{
    const curl_ptr<CURLU> url = parse_url(text.c_str());
    if (!url) return "(not a URL)";
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    return url_part(url.get(), CURLUPART_URL);
}

std::string lower(std::string text)
{
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char may hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

int64_t file_length(int fd)
{
    struct stat st {};
    return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// Truncating does not move the file offset. Without the seek, the next write would land at the old
// position and leave a gap of zero bytes before it.
bool restart_file(int fd) { return ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0; }

// "Content-Range: bytes first-last/complete" among raw answer headers.
bool content_range(const std::string& headers, int64_t& first, int64_t& last, int64_t& complete)
{
    // For "Content-Range: bytes 400-999/1000" this yields 400, 999 and 1000. The first header of
    // that name decides, and one with "*" in place of a number fails, because sscanf then converts
    // fewer than three values.
    std::istringstream lines(headers);
    for (std::string line; std::getline(lines, line);) {
        const std::string name = "content-range:";
        if (lower(line.substr(0, name.size())) != name) continue;
        long long a = 0, b = 0, c = 0;
        if (std::sscanf(line.c_str() + name.size(), " bytes %lld-%lld/%lld", &a, &b, &c) != 3) return false;
        first = a;
        last = b;
        complete = c;
        return true;
    }
    return false;
}

}  // namespace

// One attempt over one temporary file: the HTTP, FTP or local-file transfer.
class CDownloadFile::transfer {
public:
    transfer(CDownloadFile& owner, int fd, COVInternetSession& session, std::string scheme)
        : owner_(owner), fd_(fd), session_(session), scheme_(std::move(scheme))
    {
    }

    int run() { return scheme_ == "http" || scheme_ == "https" ? http() : ftp_or_file(); }

private:
    bool is_http() const { return scheme_ == "http" || scheme_ == "https"; }

    // Builds a fresh handle with the settings shared by the size request and the real transfer.
    // For HTTP, headers_ must be filled before, since libcurl keeps a pointer to the list without
    // copying it.
    curl_ptr<CURL> request()
    {
        curl_ptr<CURL> h(curl_easy_init());
        if (!h) return nullptr;
        CURL* c = h.get();
        // take_block needs the handle to query the answer, but the write callback does not receive
        // it. The pointer is valid just as long as the caller keeps the returned handle.
        current_ = c;
        session_.Prepare(c);
        curl_easy_setopt(c, CURLOPT_URL, owner_.url_.c_str());
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, scheme_.c_str());
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kBlock));
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
        // libcurl calls the progress function only with this switched off. It lets a stop request
        // take effect while no data is arriving.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &transfer::on_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
        if (is_http()) {
            // A redirect may lead just to those HTTP schemes the caller accepts: with "https"
            // alone, a redirect to plain http fails. The list cannot end up empty, because
            // run_transfer has already accepted the scheme in use.
            redirect_schemes_ = owner_.scheme_allowed("https") ? "https" : "";
            if (owner_.scheme_allowed("http")) redirect_schemes_ += redirect_schemes_.empty() ? "http" : ",http";
            curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
            curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, redirect_schemes_.c_str());
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers_.get());
        }
        return h;
    }

    int http()
    {
        headers_.reset(curl_slist_append(nullptr, kAccept));
        curl_slist_append(headers_.get(), kUserAgent);
        curl_slist_append(headers_.get(), kNoCache);
        if (owner_.modeFlag) curl_slist_append(headers_.get(), "Cache-Control: no-cache");

        // The size request reads the head and the first block: an answer that is not the file
        // (an error status, or a web page) ends the attempt here.
        if (!probe()) return stopped_ ? kStopped : kFailed;
        const int64_t existing = file_length(fd_);
        // With 1000 bytes announced and 400 on disk, the transfer resumes at 400; with 1000 or
        // more on disk it starts over, and resumed_ stays 0. If the size is unknown, whatever is
        // on disk is resumed and check_answer has to judge the reply.
        if (total_ >= 0 && existing >= total_) {
            if (!restart_file(fd_)) return kFailed;  // nothing left to resume: start again
        } else if (existing > 0) {
            resumed_ = existing;
            owner_.post_progress(kResumed, resumed_);
        }
        // Sent once the size request has succeeded. It differs from the kStarting that Download
        // posts by its lparam of 0 in place of the id.
        owner_.post(kStarting, 0);
        if (total_ >= 0) owner_.post_progress(kTotal, total_);
        owner_.post(kSizeKnown, 0);

        const curl_ptr<CURL> h = request();
        if (!h) return kFailed;
        if (lseek(fd_, resumed_, SEEK_SET) != resumed_) return kFailed;
        const std::string range = std::to_string(resumed_) + "-";
        // An open-ended range such as "400-" asks for the rest. Without kept bytes no range is
        // sent, and a 200 answer is the normal case.
        if (resumed_ > 0) curl_easy_setopt(h.get(), CURLOPT_RANGE, range.c_str());
        curl_easy_setopt(h.get(), CURLOPT_HEADERFUNCTION, &transfer::on_header);
        curl_easy_setopt(h.get(), CURLOPT_HEADERDATA, this);
        curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &transfer::on_data);
        curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, this);
        start_ = platform::tick_count();
        owner_.post(kDataOpen, 0);
        const CURLcode result = curl_easy_perform(h.get());
        // Looked at before the result, because a stop makes libcurl report an error too, which
        // finished would log as a failed transfer.
        if (stopped_) return kStopped;
        if (!finished(h.get(), result)) return kFailed;

        // Status and headers are stored just for a completed HTTP transfer; after any other
        // outcome the getters still return the earlier values.
        owner_.statusCode_ = static_cast<uint32_t>(status_);
        owner_.responseHeaders_ = headers_text_;
        owner_.post_progress(kComplete, 0);
        return kDone;
    }

    // Sends an ordinary GET and breaks it off after the first block, so that status, size and the
    // beginning of the content come from a single request. Nothing is written to the temporary
    // file.
    bool probe()
    {
        const curl_ptr<CURL> h = request();
        if (!h) return false;
        std::string first;
        curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &transfer::keep_first_block);
        curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &first);
        const CURLcode result = curl_easy_perform(h.get());
        if (stopped_) return false;
        // keep_first_block ends the request by returning 0, which libcurl reports as a write
        // error. With a full block in hand, that error means success.
        const bool stopped_by_us = result == CURLE_WRITE_ERROR && first.size() == kBlock;
        if (result != CURLE_OK && !stopped_by_us) return log_failure("size request failed", result);
        long status = 0;
        curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) {
            LOG_WARN << "download " << loggable(owner_.url_) << ": answer " << static_cast<int>(status)
                     << " is not the file";
            return false;
        }
        // Going through c_str() cuts the block at its first zero byte, so the marker counts only
        // in the leading text and not deeper inside binary data. The comparison is case-sensitive.
        if (std::string(first.c_str()).find(kHtmlMarker) != std::string::npos) {
            LOG_WARN << "download " << loggable(owner_.url_) << ": the server sent a web page, not the file";
            return false;
        }
        curl_off_t length = -1;
        curl_easy_getinfo(h.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        total_ = length;
        return true;
    }

    int ftp_or_file()
    {
        // Runs at most twice. A refused resume empties the file, so the second round has resumed_
        // at 0 and cannot ask for another.
        for (bool again = true; again;) {
            again = false;
            resumed_ = file_length(fd_);
            if (resumed_ < 0 || lseek(fd_, resumed_, SEEK_SET) != resumed_) return kFailed;
            const curl_ptr<CURL> h = request();
            if (!h) return kFailed;
            if (resumed_ > 0) {
                owner_.post_progress(kResumed, resumed_);
                curl_easy_setopt(h.get(), CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(resumed_));
            }
            // Passive mode is libcurl's default; "-" selects active mode with the machine's
            // default address.
            if (scheme_ == "ftp" && !owner_.modeFlag) curl_easy_setopt(h.get(), CURLOPT_FTPPORT, "-");
            curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &transfer::on_data);
            curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, this);
            start_ = platform::tick_count();
            const CURLcode result = curl_easy_perform(h.get());
            if (stopped_) return kStopped;
            const bool resume_refused = result == CURLE_FTP_COULDNT_USE_REST || result == CURLE_BAD_DOWNLOAD_RESUME;
            if (resume_refused && resumed_ > 0) {
                LOG_INFO << "download " << loggable(owner_.url_) << ": resuming refused, starting again";
                if (!restart_file(fd_)) return kFailed;
                again = true;
                continue;
            }
            if (!finished(h.get(), result)) return kFailed;
        }
        return kDone;
    }

    // Whether the transfer ended with every byte its answer announced.
    bool finished(CURL* h, CURLcode result)
    {
        if (result != CURLE_OK) {
            if (!refused_) log_failure("transfer failed", result);
            return false;
        }
        // No data means take_block never ran, so the status of an empty answer is checked here.
        if (!answer_checked_ && !check_answer(h)) return false;
        const int64_t length = file_length(fd_);
        if (expected_end_ >= 0 && length != expected_end_) {
            LOG_WARN << "download " << loggable(owner_.url_) << ": " << std::to_string(length) << " of "
                     << std::to_string(expected_end_) << " bytes arrived";
            return false;
        }
        return true;
    }

    // On the first data of a transfer: is this answer the rest of the file?
    bool check_answer(CURL* h)
    {
        // Set before the verdict, so the check runs once per transfer object and finished does not
        // repeat it for an answer already judged.
        answer_checked_ = true;
        curl_off_t announced = -1;
        curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (!is_http()) {
            // The announced length is taken as what remains: 400 bytes kept and 600 announced give
            // an end of 1000. An unannounced length gives -1, which turns off the length check in
            // finished.
            expected_end_ = announced >= 0 ? resumed_ + announced : -1;
            if (expected_end_ >= 0) owner_.post_progress(kTotal, expected_end_);
            return true;
        }
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status_);
        if (status_ == 206) {
            int64_t first = 0, last = 0, complete = 0;
            // With 400 bytes kept and 1000 expected, "400-999/1000" passes. A different start
            // would leave a gap or an overlap, an earlier last byte would leave the file short,
            // and another complete length contradicts the size request.
            const bool consistent = content_range(headers_text_, first, last, complete) && first == resumed_ &&
                                    last + 1 == complete && (total_ < 0 || complete == total_);
            if (!consistent) {
                LOG_WARN << "download " << loggable(owner_.url_) << ": partial answer does not continue the file";
                return false;
            }
            expected_end_ = complete;
            return true;
        }
        if (status_ != 200) {
            LOG_WARN << "download " << loggable(owner_.url_) << ": answer " << static_cast<int>(status_)
                     << " is not the file";
            return false;
        }
        if (resumed_ > 0) {
            // The whole file again: it must not follow the beginning already kept.
            LOG_INFO << "download " << loggable(owner_.url_) << ": the server sent the whole file, starting again";
            // This happens before the first block is written, so emptying the file loses none of
            // the new data. resumed_ goes to 0 so that report_progress recognises the end of the
            // file correctly.
            if (!restart_file(fd_)) return false;
            resumed_ = 0;
        }
        expected_end_ = announced;
        return true;
    }

    bool take_block(const char* data, size_t size)
    {
        // Must come before the write: an error page or a mismatched range would otherwise be
        // appended to the bytes already kept.
        if (!answer_checked_ && !check_answer(current_)) {
            refused_ = true;  // already logged
            return false;
        }
        if (!platform::write_all(fd_, data, size)) return false;
        received_ += static_cast<int64_t>(size);
        if (is_http() && !first_block_posted_) {
            first_block_posted_ = true;
            owner_.post(kFirstBlock, 0);
        }
        report_progress(size);
        return true;
    }

    // HTTP posts progress about once a second, plus the short last block and the one that completes
    // the file; FTP and local files post every block.
    void report_progress(size_t block)
    {
        const uint64_t elapsed_ms = platform::tick_count() - start_;
        // Rounds to the nearest second: 1499 ms counts as 1, 1500 ms as 2.
        const uint64_t elapsed = (elapsed_ms + 500) / 1000;
        const bool same_second = elapsed == last_elapsed_;
        last_elapsed_ = elapsed;
        // If the total is unknown, it is -1 and the last test never matches, so within the same
        // second just short blocks are reported.
        if (is_http() && same_second && block == kBlock && resumed_ + received_ != total_) return;
        owner_.post_progress(kReceived, received_);
        // 204800 bytes in 4 seconds give 200 / 4 = 50. While elapsed is still 0 the amount
        // received stands in undivided, which avoids a division by zero.
        float speed = static_cast<float>(received_) / 1024.0f;
        if (elapsed > 0) speed /= static_cast<float>(elapsed);
        owner_.speed_ = speed;
        owner_.post_progress(kSpeed, static_cast<int64_t>(speed));
    }

    bool log_failure(const char* what, CURLcode result)
    {
        LOG_WARN << "download " << loggable(owner_.url_) << ": " << what << ": " << curl_easy_strerror(result);
        return false;
    }

    static size_t keep_first_block(char* data, size_t size, size_t count, void* user)
    {
        auto& first = *static_cast<std::string*>(user);
        // A chunk may reach past the block; the surplus is dropped so that the size can hit kBlock
        // exactly, which probe relies on.
        const size_t take = std::min(size * count, kBlock - first.size());
        first.append(data, take);
        return first.size() == kBlock ? 0 : size * count;  // enough: stop the request
    }

    static size_t on_header(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<transfer*>(user);
        const std::string line(data, size * count);
        // Leaves the headers of the last answer alone, so content_range cannot pick up a line from
        // a redirect.
        if (line.compare(0, 5, "HTTP/") == 0) self->headers_text_.clear();  // a new answer (after a redirect)
        self->headers_text_ += line;
        return size * count;
    }

    static size_t on_data(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<transfer*>(user);
        // The block is stored before the stop flag is looked at, so data that has already arrived
        // is kept for a later resume.
        if (!self->take_block(data, size * count)) return 0;
        if (self->owner_.cancelRequested.load() != 0) {
            self->stopped_ = true;
            return 0;
        }
        return size * count;
    }

    static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto* self = static_cast<transfer*>(user);
        if (self->owner_.cancelRequested.load() == 0) return 0;
        self->stopped_ = true;
        // Any non-zero value makes libcurl abort the transfer. As request installs this callback,
        // the size request can be stopped as well.
        return 1;
    }

    CDownloadFile& owner_;
    // Borrowed: run_transfer opens and closes it.
    int fd_;
    COVInternetSession& session_;
    std::string scheme_;
    curl_ptr<curl_slist> headers_;
    std::string redirect_schemes_;
    std::string headers_text_;
    CURL* current_ = nullptr;
    long status_ = 0;
    int64_t total_ = -1;         // the size the size request announced, -1 unknown
    int64_t resumed_ = 0;        // bytes kept from an earlier attempt
    int64_t received_ = 0;       // bytes of this transfer
    int64_t expected_end_ = -1;  // the file's length once the answer is complete, -1 unknown
    uint64_t start_ = 0;
    uint64_t last_elapsed_ = 0;
    bool answer_checked_ = false;
    bool first_block_posted_ = false;
    bool stopped_ = false;
    // Tells finished that check_answer has already logged the reason, so the resulting write error
    // is not logged again.
    bool refused_ = false;
};

void CDownloadFile::SetNotify(download_listener* listener, uint32_t message)
{
    // The listener is not owned and must outlive the downloads that use it; null turns
    // notifications off. They arrive on the thread that runs Download.
    listener_ = listener;
    message_ = message;
}

// Lowercased to match the scheme taken from the URL. Items are not trimmed, so "http, https" would
// allow just http.
void CDownloadFile::SetSchemes(const std::string& schemes) { schemes_ = lower(schemes); }

int CDownloadFile::NewDownloadId()
{
    // Seeded from the clock on each call, so calls within the same tick return the same id.
    std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(platform::tick_count()));
    return static_cast<int>(generator() % kIdRange);
}

bool CDownloadFile::scheme_allowed(const std::string& scheme) const
{
    // A scheme must be both known here and on the caller's list; listing an unknown one does not
    // enable it. Whole items are compared, so "https" does not admit "http".
    const bool known = std::find(std::begin(kKnownSchemes), std::end(kKnownSchemes), scheme) != std::end(kKnownSchemes);
    std::istringstream list(schemes_);
    for (std::string item; std::getline(list, item, ',');) {
        if (known && item == scheme) return true;
    }
    return false;
}

void CDownloadFile::post(uint32_t wparam, int64_t lparam)
{
    if (listener_) listener_->notify(message_, wparam, lparam);
}

void CDownloadFile::post_progress(uint32_t code, int64_t value)
{
    // The id fills the upper 16 bits and the code the lower ones: id 7 with kReceived gives 7 *
    // 65536 + 48 = 458800.
    post(static_cast<uint32_t>(downloadId) * 65536u + code, value);
}

int CDownloadFile::Download(const char* source_url, const char* local_path)
{
    // Null arguments and text that is not a URL fail before any notification is sent or any member
    // changes.
    if (source_url == nullptr || local_path == nullptr) return kFailed;
    init_curl_once();
    const curl_ptr<CURLU> parsed = parse_url(source_url);
    if (!parsed) return kFailed;
    const std::string scheme = lower(url_part(parsed.get(), CURLUPART_SCHEME));

    localPath_ = local_path;
    url_ = source_url;
    tempPath_ = localPath_ + kTempSuffix;
    if (downloadId == 0) downloadId = static_cast<uint16_t>(NewDownloadId());
    post(kStarting, downloadId);

    const int result = run_transfer(scheme);
    // An id set by the caller therefore holds for one download; the next picks a new one unless it
    // is set again.
    downloadId = 0;
    if (result != kDone) return result;  // the temporary file stays for the next attempt

    // The temporary file lies in the target's own folder, so the rename stays within one directory
    // and replaces an existing target in one step. One retry follows after a second.
    if (std::rename(tempPath_.c_str(), localPath_.c_str()) != 0) {
        std::this_thread::sleep_for(kRenameRetryDelay);
        if (std::rename(tempPath_.c_str(), localPath_.c_str()) != 0) {
            LOG_WARN << "download: cannot move " << tempPath_ << " to " << localPath_;
        }
    }
    return result;
}

int CDownloadFile::run_transfer(const std::string& scheme)
{
    if (!scheme_allowed(scheme)) {
        LOG_WARN << "download " << loggable(url_) << ": scheme \"" << scheme << "\" not allowed";
        return kFailed;
    }
    // Opened without O_TRUNC, because the existing content is what a resume builds on. O_NOFOLLOW
    // makes the open fail if the name is a link.
    const int fd = ::open(tempPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        LOG_WARN << "download: cannot open " << tempPath_;
        return kFailed;
    }
    const size_t slash = localPath_.find_last_of('/');
    COVInternetSession session((kAgentPrefix + localPath_.substr(slash == std::string::npos ? 0 : slash + 1)).c_str(),
                               kSessionContext, COVInternetSession::kPreconfig, nullptr, nullptr, 0);
    transfer t(*this, fd, session, scheme);
    const int result = t.run();
    ::close(fd);
    LOG_INFO << "download " << loggable(url_) << " -> " << localPath_ << ": " << result;
    return result;
}

// Takes a single hop per call. On a 302 url becomes the target and the result is false; a second
// call with that url then returns true if it answers 200. A caller tells a redirect from a failure
// by whether url has changed.
bool CDownloadFile::FollowRedirect(std::string& url, COVInternetSession* session)
{
    init_curl_once();
    const curl_ptr<CURLU> parsed = parse_url(url.c_str());
    if (!parsed) return false;
    const std::string scheme = lower(url_part(parsed.get(), CURLUPART_SCHEME));
    if (scheme != "http" && scheme != "https") return false;

    const curl_ptr<CURL> h(curl_easy_init());
    if (!h) return false;
    if (session) session->Prepare(h.get());
    const curl_ptr<curl_slist> headers(curl_slist_append(nullptr, kAccept));
    curl_slist_append(headers.get(), kUserAgent);
    curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(h.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h.get(), CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(h.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h.get(), CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    // Only the answer's head matters: the body is not read.
    curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, +[](char*, size_t, size_t, void*) -> size_t { return 0; });
    const CURLcode result = curl_easy_perform(h.get());
    long status = 0;
    curl_easy_getinfo(h.get(), CURLINFO_RESPONSE_CODE, &status);
    // A body makes the callback above return 0 and so ends in a write error, which is expected; an
    // answer without a body ends normally.
    if (result != CURLE_OK && result != CURLE_WRITE_ERROR) return false;
    if (status >= 301 && status <= 303) {
        char* location = nullptr;
        if (curl_easy_getinfo(h.get(), CURLINFO_REDIRECT_URL, &location) != CURLE_OK || location == nullptr)
            return false;
        // The string belongs to the handle, so it is copied into url before h is cleaned up.
        url = location;
        return false;
    }
    return status == 200;
}

}  // namespace tambra

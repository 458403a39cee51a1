/*
 * Runs a single HTTP or HTTPS GET on a fresh curl handle, and percent-encodes query values.
 * http_get gathers the answer through append_body in a local string and hands it over only when
 * curl reports success, so callers never see part of a body. While the transfer runs, curl polls
 * stop_check, which lets another thread end it through a shared atomic flag.
 */
#include "service/foundation/http_get.h"

#include "service/foundation/Logging.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <utility>

namespace quorvex {

namespace {

constexpr const char* kUserAgent = "RuzIzode";
constexpr const char* kProtocols = "http,https";

void init_curl_once()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Appends by byte count: a body holding NUL bytes is kept whole. Taking less than offered stops
// the transfer.
size_t append_body(char* data, size_t size, size_t count, void* user)
{
    std::string& body = *static_cast<std::string*>(user);
    // Dividing keeps size * count from overflowing. With 1,000,000 bytes held, 48,576 are left: a
    // chunk of 48,576 single bytes fits, one of 48,577 is refused.
    if (count != 0 && size > (kHttpGetMaxBody - body.size()) / count) return 0;
    body.append(data, size * count);
    return size * count;
}

int stop_check(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

struct curl_cleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

}  // namespace

int32_t http_get(const std::string& url, std::string& body, int32_t timeout_ms, const std::atomic<bool>* stop)
{
    body.clear();
    if (timeout_ms <= 0) return -1;

    init_curl_once();
    const std::unique_ptr<CURL, curl_cleanup> curl(curl_easy_init());
    if (!curl) return 0;

    std::string received;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    // Without this curl may use signals for its time-outs, which does not suit a process with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);
    // Refuses by the announced length before the body is read; append_body catches answers that
    // announce none.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kHttpGetMaxBody));
    if (stop) {
        // Curl leaves the progress callback uncalled unless this is 0.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, stop_check);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, stop);
    }

    const CURLcode result = curl_easy_perform(h);
    if (result == CURLE_OPERATION_TIMEDOUT) return -1;
    if (result == CURLE_FILESIZE_EXCEEDED || result == CURLE_WRITE_ERROR) {
        LOG_WARN << "http_get: answer longer than " << static_cast<unsigned long long>(kHttpGetMaxBody)
                 << " bytes refused";
    }
    // Any other failure reads as an empty page, as callers expect.
    if (result == CURLE_OK) body = std::move(received);
    return 0;
}

std::string url_escape(const std::string& text)
{
    init_curl_once();
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    if (escaped == nullptr) return std::string();
    std::string out(escaped);
    curl_free(escaped);
    return out;
}

}  // namespace quorvex

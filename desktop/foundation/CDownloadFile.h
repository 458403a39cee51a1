#pragma once
// Fetches one file into a temporary file beside the target (resuming what an earlier attempt left
// there), reports its progress to a listener, can be stopped from another thread, and moves the
// temporary file into place only when every byte the server announced has arrived.
//
// Notifications (message as given to SetNotify; id = downloadId):
//   wparam 1, lparam downloadId   before the transfer starts
//   wparam 1, 2, 3, 4; lparam 0   HTTP: before the size request, size known, data request open,
//                                 first data block read
//   id * 65536 + 16               total size in bytes
//   id * 65536 + 32               bytes already in the temporary file (resuming)
//   id * 65536 + 48               bytes received by this transfer
//   id * 65536 + 64               speed in KB/s, integer part (right after 48)
//   id * 65536 + 80, lparam 0     HTTP: transfer complete

#include "desktop/foundation/download_listener.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace tambra {

class COVInternetSession;

class CDownloadFile {
public:
    enum result { kFailed = 0, kDone = 1, kStopped = 2 };

    CDownloadFile() = default;
    virtual ~CDownloadFile() = default;
    CDownloadFile(const CDownloadFile&) = delete;
    CDownloadFile& operator=(const CDownloadFile&) = delete;

    void SetNotify(download_listener* listener, uint32_t message);
    // The schemes the caller accepts, comma-separated, out of "http,https,ftp,file" (the default).
    void SetSchemes(const std::string& schemes);

    static int NewDownloadId();  // 0..32767
    // kFailed, kDone, or kStopped through cancelRequested. Only kDone moves the file into place.
    int Download(const char* source_url, const char* local_path);

    // HTTP(S) only: true when the URL answers 200; on 301, 302 or 303 the URL becomes the target and
    // the answer is false.
    static bool FollowRedirect(std::string& url, COVInternetSession* session);

    const std::string& GetTempPath() const { return tempPath_; }
    const std::string& GetResponseHeaders() const { return responseHeaders_; }
    uint32_t GetStatusCode() const { return statusCode_; }
    float GetSpeed() const { return speed_; }

    bool modeFlag = true;                  // HTTP: reload from the origin; FTP: passive mode
    uint16_t downloadId = 0;               // 0 = none; Download picks one when the caller has not
    std::atomic<int32_t> cancelRequested{0};  // set by another thread to stop the transfer

private:
    class transfer;  // one attempt's state

    void post(uint32_t wparam, int64_t lparam);
    void post_progress(uint32_t code, int64_t value);
    bool scheme_allowed(const std::string& scheme) const;
    int run_transfer(const std::string& scheme);

    download_listener* listener_ = nullptr;
    uint32_t message_ = 0;
    std::string schemes_ = "http,https,ftp,file";
    std::string tempPath_;
    std::string url_;
    std::string localPath_;
    std::string responseHeaders_;
    float speed_ = 0;
    uint32_t statusCode_ = 0;
};

}  // namespace tambra

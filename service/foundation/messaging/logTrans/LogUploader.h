#pragma once
// The platform's requests for an agent's logs: each requested day's log folder is packed into a zip
// archive and queued as one upload job. Requests are checked on the caller's thread (the message loop)
// and only queued there; the zipping runs on the uploader's worker, so a long archive never holds up
// the loop. The worker keeps the job it took last as the current upload; no archive is sent anywhere.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvex {

struct upload_job {
    std::string zip_name;    // "<day>.zip"
    std::string day_folder;  // "<log folder>/<day>"; the archive lies in it
    std::string agent_id;
    uint64_t size = 0;        // of the archive, in bytes
    int64_t change_time = 0;  // of the archive, seconds since 1970 UTC
    int64_t write_time = 0;
};

class CLogUploader {
public:
    // Called on the worker with each job it takes, the most recently queued first.
    using job_taken = std::function<void(const upload_job&)>;

    explicit CLogUploader(job_taken on_taken = nullptr);
    ~CLogUploader();  // stops the worker after the archive it is writing; requests not yet zipped are dropped
    CLogUploader(const CLogUploader&) = delete;
    CLogUploader& operator=(const CLogUploader&) = delete;

    // Requests accepted and not yet zipped. Each covers up to 11 days, so this many already stand for
    // over a hundred archives; more only repeat days while the worker is still zipping.
    static constexpr size_t kMaxWaitingRequests = 10;

    // 0 when the request was accepted, even if no archive can be made; -1 when it was refused: an
    // address without an at sign or longer than 40 characters, a description whose days cannot be
    // archived (see requested_log_days), or kMaxWaitingRequests already waiting. The first accepted
    // request starts the worker.
    int AddLogTransFile(std::string description, std::string address, std::string agentId);

    upload_job current_upload() const;

private:
    struct request {
        std::vector<std::string> days;
        std::string log_dir;
        std::string agent_id;
    };

    void run();
    std::vector<upload_job> archive_days(const request& r) const;

    const job_taken on_taken_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> stop_{false};
    std::deque<request> requests_;  // accepted, not yet zipped
    std::vector<upload_job> queue_;  // archives waiting to be taken
    upload_job current_;
    std::thread worker_;
};

}  // namespace quorvex

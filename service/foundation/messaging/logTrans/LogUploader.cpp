/*
 * Validates log requests on the caller's thread and leaves the archiving to one worker. The mutex
 * guards the waiting requests, the finished jobs and the current job, and the worker releases it
 * while zipping and during the callback. Waiting requests are archived before any finished job is
 * taken.
 */
#include "service/foundation/messaging/logTrans/LogUploader.h"

#include "platform/crash_dump.h"
#include "service/foundation/Logging.h"
#include "service/foundation/folders.h"
#include "service/foundation/messaging/logTrans/log_archive.h"
#include "service/foundation/messaging/logTrans/log_request.h"

#include <sys/stat.h>

namespace quorvex {

CLogUploader::CLogUploader(job_taken on_taken) : on_taken_(std::move(on_taken)) {}

CLogUploader::~CLogUploader()
{
    {
        // Although stop_ is atomic, it is set under the mutex so that the change cannot fall
        // between the worker's test and its wait, where the wake-up would be lost.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable()) worker_.join();
}

int CLogUploader::AddLogTransFile(std::string description, std::string address, std::string agentId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    LOG_INFO << "AddLogTransFile, description = " << description << " address=" << address << " agentId=" << agentId
             << "\n";
    if (!valid_upload_address(address)) {
        LOG_INFO << "AddLogTransFile, 日志上传请求格式错误\n";
        return -1;
    }
    std::optional<std::vector<std::string>> days = requested_log_days(description);
    if (!days) {
        LOG_INFO << "AddLogTransFile description时间格式错误\n";
        return -1;
    }
    if (requests_.size() >= kMaxWaitingRequests) {
        LOG_WARN << "AddLogTransFile: " << static_cast<unsigned long long>(requests_.size())
                 << " requests still waiting, request refused";
        return -1;
    }
    requests_.push_back({std::move(*days), get_log_dir(), std::move(agentId)});
    // Started under the lock, so two callers cannot both create a worker; the new thread blocks
    // until this call returns.
    if (!worker_.joinable()) worker_ = std::thread(&CLogUploader::run, this);
    wake_.notify_one();
    return 0;
}

upload_job CLogUploader::current_upload() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

void CLogUploader::run()
{
    const platform::crash_dump::thread_signal_stack signal_stack;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (!requests_.empty()) {
            const request r = std::move(requests_.front());
            requests_.pop_front();
            lock.unlock();
            std::vector<upload_job> jobs = archive_days(r);
            lock.lock();
            queue_.insert(queue_.end(), jobs.begin(), jobs.end());
        } else if (!queue_.empty()) {
            // Taken from the back: days queued as 1, 2, 3 are taken as 3, 2, 1.
            current_ = std::move(queue_.back());
            queue_.pop_back();
            if (on_taken_) {
                // The callback gets a copy and runs unlocked, so it may call current_upload() or
                // add a request.
                const upload_job taken = current_;
                lock.unlock();
                on_taken_(taken);
                lock.lock();
            }
        } else {
            // The job queue needs no test here, since only this thread fills it.
            wake_.wait(lock, [this] { return stop_ || !requests_.empty(); });
        }
    }
    lock.unlock();
    LOG_INFO << "CLogUploader 上传线程退出\n";
}

std::vector<upload_job> CLogUploader::archive_days(const request& r) const
{
    std::vector<upload_job> jobs;
    for (const std::string& day : r.days) {
        // Read without the mutex, hence atomic; stopping takes effect between days.
        if (stop_) break;
        upload_job job;
        job.zip_name = day + ".zip";
        job.day_folder = r.log_dir + "/" + day;
        job.agent_id = r.agent_id;
        const std::string archive = job.day_folder + "/" + job.zip_name;
        struct stat st;
        // A day that cannot be archived is skipped, and the remaining days still get their jobs.
        if (!write_log_archive(job.day_folder, archive) || ::stat(archive.c_str(), &st) != 0) continue;
        LOG_INFO << "AddLogTransFile 上传日志文件" << job.zip_name << "\n";
        job.size = static_cast<uint64_t>(st.st_size);
        job.change_time = st.st_ctime;
        job.write_time = st.st_mtime;
        jobs.push_back(std::move(job));
    }
    return jobs;
}

}  // namespace quorvex

/*
 * Runs the log uploader on a temporary folder tree and checks which requests it accepts, what it
 * packs and in which order it takes the jobs. A test writes log files into day folders and calls
 * AddLogTransFile with a day range; the uploader zips each day and its worker passes one job per
 * archive to a callback. The callback stores the jobs under a mutex, and the test waits for the
 * number it expects before it opens the archives with minizip. Log lines are captured too, since
 * refusals are told apart by their text.
 */
#include "service/foundation/messaging/logTrans/LogUploader.h"

#include "platform/test_support.h"
#include "service/foundation/Logging.h"

#include <gtest/gtest.h>
#include <unzip.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using quorvex::CLogUploader;
using quorvex::upload_job;

namespace {

// Entry name to content, read back with minizip; empty when the file is no archive.
std::map<std::string, std::string> read_archive(const std::string& path)
{
    std::map<std::string, std::string> entries;
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) return entries;
    // The loop ends at the first result other than UNZ_OK, which covers both the end of the list
    // and a damaged archive.
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
        char name[1024];
        unz_file_info64 info;
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        std::string content;
        if (unzOpenCurrentFile(zip) == UNZ_OK) {
            char block[4096];
            int n;
            while ((n = unzReadCurrentFile(zip, block, sizeof block)) > 0) content.append(block, static_cast<size_t>(n));
            unzCloseCurrentFile(zip);
        }
        // The map sorts by name, so comparisons do not depend on the order of entries in the
        // archive. Folder entries appear with empty content.
        entries[name] = content;
    }
    unzClose(zip);
    return entries;
}

// Guards g_log, which the uploader's worker appends to while the test thread reads it. Both are
// globals because the logger's output is a plain function with no place for a fixture pointer.
std::mutex g_log_mutex;
std::string g_log;

void capture_log(const char* text, int length)
{
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_log.append(text, static_cast<size_t>(length));
}

class LogUploader : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> lock(g_log_mutex);
            g_log.clear();
        }
        quorvex::Logger::setOutput(capture_log);
    }
    void TearDown() override
    {
        uploader_.reset();  // the worker logs while it ends
        quorvex::Logger::resetOutput();
    }

    std::string log_dir() const { return root_.path() + "/Orvantel/log"; }
    std::string day_dir(const std::string& day) const { return log_dir() + "/" + day; }

    void write_log_file(const std::string& day, const std::string& name, const std::string& content) const
    {
        const fs::path path = fs::path(day_dir(day)) / name;
        // The name may hold subfolders, as in "VoicePatrer/v.log", so the parent of the whole path
        // is created, not just the day folder.
        fs::create_directories(path.parent_path());
        test_support::write_file(path.string(), content);
    }

    // The uploader is made on first use, after the environment names the temporary folder. A test
    // that builds its own uploader never starts this one.
    CLogUploader& uploader()
    {
        if (!uploader_) uploader_ = std::make_unique<CLogUploader>([this](const upload_job& job) { on_taken(job); });
        return *uploader_;
    }

    int request(const std::string& description, const std::string& address = "agent@example.test")
    {
        return uploader().AddLogTransFile(description, address, "agent7");
    }

    // The jobs taken so far, once there are `count` of them (or the wait has run out).
    std::vector<upload_job> wait_for_jobs(size_t count)
    {
        std::unique_lock<std::mutex> lock(jobs_mutex_);
        // After 20 seconds the wait gives up and returns the jobs there are, so a missing job
        // fails the caller's comparison instead of hanging the test. More jobs than asked for may
        // come back as well.
        jobs_changed_.wait_for(lock, std::chrono::seconds(20), [&] { return jobs_.size() >= count; });
        return jobs_;
    }

    static std::string log_text()
    {
        std::lock_guard<std::mutex> lock(g_log_mutex);
        return g_log;
    }

    std::vector<std::string> zip_names(const std::vector<upload_job>& jobs) const
    {
        std::vector<std::string> names;
        for (const upload_job& job : jobs) names.push_back(job.zip_name);
        return names;
    }

    test_support::temp_dir root_;
    test_support::scoped_env documents_{"ORVANTEL_COMMON_DOCUMENTS", root_.path().c_str()};

private:
    // Called by the uploader while the test thread may be waiting in wait_for_jobs; the lock keeps
    // the vector whole and the notification makes the waiter count again.
    void on_taken(const upload_job& job)
    {
        std::lock_guard<std::mutex> lock(jobs_mutex_);
        jobs_.push_back(job);
        jobs_changed_.notify_all();
    }

    std::mutex jobs_mutex_;
    std::condition_variable jobs_changed_;
    std::vector<upload_job> jobs_;
    // Declared after the mutex, the condition and the job list, so it is destroyed before them:
    // its callback uses all three.
    std::unique_ptr<CLogUploader> uploader_;
};

}  // namespace

TEST_F(LogUploader, RefusesBadAddressesAndImpossibleDays)
{
    // The day folder exists, so a refusal below comes from the request itself and not from a lack
    // of logs.
    write_log_file("2024-03-01", "a.log", "a");
    const std::string bad_format = "AddLogTransFile, 日志上传请求格式错误\n";
    const std::string bad_time = "AddLogTransFile description时间格式错误\n";
    // The bad_format rows have a valid day range and the bad_time rows an address with an at sign,
    // so the logged line shows which check refused the request.
    const struct {
        const char* description;
        std::string address;
        const std::string* line;
    } cases[] = {
        {"2024-03-01 0|2024-03-01 0", "agent.example.test", &bad_format},
        {"2024-03-01 0|2024-03-01 0", std::string(30, 'a') + "@" + std::string(10, 'b'), &bad_format},  // 41
        {"2024-03-02 0|2024-03-01 0", "a@b", &bad_time},  // ends the day before it starts
        {"2024-13-01 0|2024-13-02 0", "a@b", &bad_time},
        {"2024-02-30 0|2024-03-01 0", "a@b", &bad_time},
        {"2023-02-29 0|2023-03-01 0", "a@b", &bad_time},
        {"1899-12-31 0|1900-01-01 0", "a@b", &bad_time},
        {"2024-03-00 0|2024-03-01 0", "a@b", &bad_time},
        {"2024-03-01 0|99999999999999999999-1-1 0", "a@b", &bad_time},
        {"2024-03-01|2024-03-01", "a@b", &bad_time},  // no hour: the end day is never read
        {"", "a@b", &bad_time},
        {"../../../etc 0|../../../etc 0", "a@b", &bad_time},
        {"/etc/passwd", "a@b", &bad_time},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(request(c.description, c.address), -1);
        const std::string log = log_text();
        // Keeps the subtraction below from wrapping round when the log is shorter than the
        // expected line.
        ASSERT_GE(log.size(), c.line->size() + 1);
        EXPECT_EQ(log.substr(log.size() - c.line->size() - 1), *c.line + "\n");  // the log's own line feed
    }
    EXPECT_FALSE(fs::exists(day_dir("2024-03-01") + "/2024-03-01.zip"));

    // Forty characters with an at sign are fine, and the hours never matter.
    EXPECT_EQ(request("2024-03-01 23|2024-03-01 0", std::string(29, 'a') + "@" + std::string(10, 'b')), 0);
    EXPECT_EQ(zip_names(wait_for_jobs(1)), std::vector<std::string>{"2024-03-01.zip"});
}

TEST_F(LogUploader, ArchivesTheDayFolderWithItsSubfolders)
{
    const std::string big(300000, 'z');  // more than one copy block
    write_log_file("2024-03-01", "Quorvex_20240301- 90507.log", "first line\n");
    write_log_file("2024-03-01", "VoicePatrer/v.log", big);
    write_log_file("2024-03-01", "VoicePatrer/inner/deep.log", "deep");
    fs::create_directories(day_dir("2024-03-01") + "/empty");

    EXPECT_EQ(request("2024-03-01 9|2024-03-01 18"), 0);
    const std::vector<upload_job> jobs = wait_for_jobs(1);
    ASSERT_EQ(jobs.size(), 1u);

    const std::string archive = day_dir("2024-03-01") + "/2024-03-01.zip";
    // Folders get entries of their own ending in a slash, even empty ones. A nested name joins
    // that slash with another, hence "VoicePatrer//inner//deep.log". The archive lies in the same
    // day folder but must not list itself.
    const std::map<std::string, std::string> expected = {
        {"Quorvex_20240301- 90507.log", "first line\n"},
        {"VoicePatrer/", ""},
        {"VoicePatrer//inner/", ""},
        {"VoicePatrer//inner//deep.log", "deep"},
        {"VoicePatrer//v.log", big},
        {"empty/", ""},
    };
    EXPECT_EQ(read_archive(archive), expected);

    const upload_job& job = jobs[0];
    EXPECT_EQ(job.zip_name, "2024-03-01.zip");
    EXPECT_EQ(job.day_folder, day_dir("2024-03-01"));
    EXPECT_EQ(job.agent_id, "agent7");
    EXPECT_EQ(job.size, fs::file_size(archive));
    EXPECT_GT(job.write_time, 0);
    EXPECT_EQ(uploader().current_upload().zip_name, "2024-03-01.zip");
    EXPECT_NE(log_text().find("AddLogTransFile 上传日志文件2024-03-01.zip\n"), std::string::npos);
}

TEST_F(LogUploader, SecondRequestReplacesTheArchiveWithoutTakingItIn)
{
    write_log_file("2024-03-01", "old.log", "old");
    EXPECT_EQ(request("2024-03-01 0|2024-03-01 0"), 0);
    // The first archive must be finished before old.log is removed, and a job is only taken once
    // its archive is made.
    wait_for_jobs(1);
    fs::remove(day_dir("2024-03-01") + "/old.log");
    write_log_file("2024-03-01", "new.log", "new");

    EXPECT_EQ(request("2024-03-01 0|2024-03-01 0"), 0);
    // The count runs from the start of the test, so the second job brings it to 2.
    wait_for_jobs(2);
    // Neither old.log nor the earlier zip may show up: the archive is built anew, not added to.
    const std::map<std::string, std::string> expected = {{"new.log", "new"}};
    EXPECT_EQ(read_archive(day_dir("2024-03-01") + "/2024-03-01.zip"), expected);
}

TEST_F(LogUploader, NothingOutsideTheDayFolderIsArchived)
{
    const std::string outside = root_.path() + "/secret";
    fs::create_directories(outside);
    test_support::write_file(outside + "/key.txt", "secret");
    write_log_file("2024-03-01", "a.log", "a");
    // One link leads to a folder and one to a file; neither may leave an entry, not even an empty
    // one.
    fs::create_symlink(outside, day_dir("2024-03-01") + "/linked_dir");
    fs::create_symlink(outside + "/key.txt", day_dir("2024-03-01") + "/linked_file.log");

    EXPECT_EQ(request("2024-03-01 0|2024-03-01 0"), 0);
    wait_for_jobs(1);
    const std::map<std::string, std::string> expected = {{"a.log", "a"}};
    EXPECT_EQ(read_archive(day_dir("2024-03-01") + "/2024-03-01.zip"), expected);
}

TEST_F(LogUploader, RangeIsCutAtElevenDaysTakenLastDayFirst)
{
    // Twenty days across the end of a leap February; the 25th has no folder.
    for (const char* day : {"2024-02-20", "2024-02-21", "2024-02-22", "2024-02-23", "2024-02-24", "2024-02-26",
                            "2024-02-27", "2024-02-28", "2024-02-29", "2024-03-01", "2024-03-02", "2024-03-10"})
        write_log_file(day, "a.log", day);

    // Counted from the start, 20 to 29 February are ten days and 1 March is the eleventh. The
    // missing 25th uses up one of the eleven without giving an archive, so ten jobs remain.
    EXPECT_EQ(request("2024-02-20 8|2024-03-10 8"), 0);
    const std::vector<upload_job> jobs = wait_for_jobs(10);  // a request's archives are all made before one is taken
    const std::vector<std::string> expected = {"2024-03-01.zip", "2024-02-29.zip", "2024-02-28.zip", "2024-02-27.zip",
                                               "2024-02-26.zip", "2024-02-24.zip", "2024-02-23.zip", "2024-02-22.zip",
                                               "2024-02-21.zip", "2024-02-20.zip"};
    EXPECT_EQ(zip_names(jobs), expected);
    EXPECT_FALSE(fs::exists(day_dir("2024-03-02") + "/2024-03-02.zip"));  // the twelfth day
    EXPECT_FALSE(fs::exists(day_dir("2024-03-10") + "/2024-03-10.zip"));
    // A day without logs is skipped, and its folder is not created along the way.
    EXPECT_FALSE(fs::exists(day_dir("2024-02-25")));
}

TEST_F(LogUploader, RequestsWaitingBehindABusyWorkerAreBounded)
{
    write_log_file("2024-03-01", "a.log", "a");
    std::mutex gate;
    std::condition_variable opened;
    bool busy = false;
    bool open = false;
    {
        // This uploader lives in an inner scope, so it is destroyed while the gate, the condition
        // and the flags its callback uses still exist.
        CLogUploader held([&](const upload_job&) {
            std::unique_lock<std::mutex> lock(gate);
            busy = true;
            opened.notify_all();
            // The wait releases the gate, so the test can go on while the worker stays stuck here.
            // Once open is set, later jobs pass straight through.
            opened.wait(lock, [&] { return open; });
        });
        const std::string day = "2024-03-01 0|2024-03-01 0";
        ASSERT_EQ(held.AddLogTransFile(day, "agent@example.test", "agent7"), 0);
        {
            std::unique_lock<std::mutex> lock(gate);
            // Filling the queue must wait until the worker holds the first request; otherwise that
            // one could still count as waiting and the limit would be reached one request early.
            ASSERT_TRUE(opened.wait_for(lock, std::chrono::seconds(20), [&] { return busy; }));
        }
        for (size_t i = 0; i < CLogUploader::kMaxWaitingRequests; ++i) {
            EXPECT_EQ(held.AddLogTransFile(day, "agent@example.test", "agent7"), 0) << i;
        }
        // The queue now holds kMaxWaitingRequests besides the one in work, so one more is refused
        // with -1 and a log line.
        EXPECT_EQ(held.AddLogTransFile(day, "agent@example.test", "agent7"), -1);
        EXPECT_NE(log_text().find("requests still waiting, request refused"), std::string::npos);
        {
            const std::lock_guard<std::mutex> lock(gate);
            // Must happen before the scope ends, or the callback would stay in its wait and the
            // worker could not finish.
            open = true;
        }
        opened.notify_all();
    }
}

#pragma once
// Which optional functions the company may use (phone channel, package, video channel), as the
// platform's option-switch web service tells after the agent logs in. All are allowed until a query
// succeeds; a failed query leaves them so. Queries run on their own threads, which are joined when the
// object ends (at exit for the process's one object).

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tambra {

class OssSetting {
public:
    static constexpr int kAttempts = 2;
    static constexpr int kAttemptTimeoutMs = 1500;
    static constexpr size_t kMaxAnswer = 64 * 1024;  // a longer answer is refused

    OssSetting() = default;
    ~OssSetting();
    OssSetting(const OssSetting&) = delete;
    OssSetting& operator=(const OssSetting&) = delete;

    static OssSetting& Instance();

    // Starts a query for the account's manager id at the business pages' base address and returns at
    // once; an empty base URL starts none.
    void StartQuery(const std::string& baseUrl, const std::string& mid);
    void JoinQueries();  // waits for every query started so far

    // Read without the lock: each is one byte, written whole.
    std::atomic<bool> phoneChannel{true};
    std::atomic<bool> package{true};
    std::atomic<bool> videoChannel{true};
    std::atomic<bool> fetched{false};

private:
    void query(const std::string& baseUrl, const std::string& mid);

    std::mutex mutex_;          // orders the queries' writes
    std::mutex threads_mutex_;
    std::vector<std::thread> threads_;
};

}  // namespace tambra

/*
 * Runs a blocking name lookup on a detached thread and waits for it no longer than the time-out.
 * Caller and worker meet in a shared resolution object: the worker stores the addresses and sets
 * finished under its lock, and the caller moves them out once it sees the flag. resolve_host is
 * the same path with the system resolver plugged in.
 */
#include "service/foundation/resolve_host.h"

#include "platform/crash_dump.h"

#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace quorvex {

namespace {

constexpr size_t kFirstBuffer = 1024;
constexpr size_t kLargestBuffer = 64 * 1024;

// The IPv4 addresses of the answer, in its order; empty when the name does not resolve.
std::vector<uint32_t> system_resolve(const std::string& host)
{
    std::vector<uint32_t> addresses;
    std::vector<char> buffer(kFirstBuffer);
    hostent entry{};
    hostent* answer = nullptr;
    int error = 0;
    int rc;
    // ERANGE means the buffer was too small. It doubles from 1024 up to 65536 bytes; if that is
    // still too small, the loop ends with rc set and the name counts as unresolved.
    while ((rc = gethostbyname_r(host.c_str(), &entry, buffer.data(), buffer.size(), &answer, &error)) == ERANGE &&
           buffer.size() < kLargestBuffer)
        buffer.resize(buffer.size() * 2);
    // An unknown name can come back with rc 0 and a null answer, so both are tested.
    if (rc != 0 || !answer || answer->h_addrtype != AF_INET || answer->h_length != sizeof(uint32_t)) return addresses;

    for (char** address = answer->h_addr_list; *address; ++address) {
        uint32_t value;
        std::memcpy(&value, *address, sizeof value);
        addresses.push_back(value);
    }
    return addresses;
}

// What the caller and the worker share; the worker holds it too, so a late result lands safely
// after the caller has gone.
struct resolution {
    std::mutex lock;
    std::condition_variable finished_signal;
    bool finished = false;
    std::vector<uint32_t> addresses;
};

}  // namespace

bool resolve_host_with(const host_resolver& resolve, std::vector<uint32_t>& addresses, int32_t timeout_ms,
                       const std::string& host)
{
    // Returns before a thread is started, so the resolver is not run at all.
    if (timeout_ms <= 0) return false;

    auto shared = std::make_shared<resolution>();
    // Everything is captured by value because the thread may outlive the caller's arguments. The
    // resolver must not let an exception out, since one leaving a thread's function ends the
    // process.
    std::thread([shared, resolve, host] {
        const platform::crash_dump::thread_signal_stack signal_stack;
        // Runs before the lock is taken: wait_for needs the lock to return, so a lookup holding it
        // would keep the caller past its time-out.
        std::vector<uint32_t> result = resolve(host);
        const std::lock_guard<std::mutex> hold(shared->lock);
        shared->addresses = std::move(result);
        shared->finished = true;
        shared->finished_signal.notify_all();
    }).detach();

    std::unique_lock<std::mutex> hold(shared->lock);
    // The predicate covers a result that arrives before the wait begins, as well as spurious
    // wake-ups.
    if (!shared->finished_signal.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] { return shared->finished; }))
        return false;
    addresses = std::move(shared->addresses);
    return true;
}

bool resolve_host(std::vector<uint32_t>& addresses, int32_t timeout_ms, const std::string& host)
{
    return resolve_host_with(system_resolve, addresses, timeout_ms, host);
}

}  // namespace quorvex

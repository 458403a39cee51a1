/*
 * Checks that resolving a host name replaces the caller's list when it finishes and leaves it
 * alone when the time runs out. Real names go through resolve_host, while resolve_host_with takes
 * a function in the resolver's place, so a case can fix the answer or hold it back with a gate. A
 * stale entry put in the list beforehand shows whether it was replaced.
 */
#include "service/foundation/resolve_host.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kGenerous = 10000;  // ms; the calls below finish long before it
const std::vector<uint32_t> kStale = {0x01020304};

// A label of 64 characters: the resolver refuses the name without asking any server.
const std::string kUnresolvable = std::string(64, 'a') + ".invalid";

// Holds a resolution until the test lets it go.
struct gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;

    void let_go()
    {
        const std::lock_guard<std::mutex> hold(lock);
        open = true;
        changed.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> hold(lock);
        // The condition makes the order of calls free: if let_go() came first, open is already
        // true and this returns at once.
        changed.wait(hold, [this] { return open; });
    }
};

}  // namespace

TEST(ResolveHost, LocalhostResolvesToTheLoopbackAddress)
{
    std::vector<uint32_t> addresses = kStale;
    ASSERT_TRUE(quorvex::resolve_host(addresses, kGenerous, "localhost"));
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), htonl(INADDR_LOOPBACK)), addresses.end());
    EXPECT_EQ(std::find(addresses.begin(), addresses.end(), kStale[0]), addresses.end());
}

TEST(ResolveHost, AnUnresolvableNameFinishesWithNoAddresses)
{
    std::vector<uint32_t> addresses = kStale;
    // True means that the resolver finished in time, not that it found an address.
    EXPECT_TRUE(quorvex::resolve_host(addresses, kGenerous, kUnresolvable));
    EXPECT_TRUE(addresses.empty());
}

TEST(ResolveHost, AZeroTimeOutHasAlwaysPassed)
{
    std::vector<uint32_t> addresses = kStale;
    EXPECT_FALSE(quorvex::resolve_host(addresses, 0, "localhost"));
    EXPECT_EQ(addresses, kStale);
}

TEST(ResolveHost, AddressesKeepTheResolversOrder)
{
    // The last parts run 3, 1, 2, so sorting in either direction would show.
    const std::vector<uint32_t> answer = {inet_addr("10.0.0.3"), inet_addr("10.0.0.1"), inet_addr("10.0.0.2")};
    std::vector<uint32_t> addresses;
    ASSERT_TRUE(quorvex::resolve_host_with([answer](const std::string&) { return answer; }, addresses, kGenerous,
                                           "several"));
    EXPECT_EQ(addresses, answer);
}

TEST(ResolveHost, ALateAnswerIsDroppedAndItsWorkerEndsOnItsOwn)
{
    // Shared, because the worker may outlive the call: the lambda keeps its own reference to the
    // gate.
    auto held = std::make_shared<gate>();
    std::vector<uint32_t> addresses = kStale;
    EXPECT_FALSE(quorvex::resolve_host_with(
        [held](const std::string&) {
            held->wait();
            return std::vector<uint32_t>{inet_addr("10.0.0.1")};
        },
        addresses, 20, "slow"));
    EXPECT_EQ(addresses, kStale);

    // Let the abandoned worker finish: it stores its late result in state it owns and lets go of
    // everything, the gate included.
    held->let_go();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The count falls to 1 when the worker's side has dropped its last copy of the function. The
    // deadline turns a worker that never ends into a failure instead of a hang.
    while (held.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(held.use_count(), 1);
    // Compared again now that the late answer exists, to show that it did not reach the caller's
    // list.
    EXPECT_EQ(addresses, kStale);
}

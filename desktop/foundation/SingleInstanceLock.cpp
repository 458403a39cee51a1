#include "desktop/foundation/SingleInstanceLock.h"

#include "platform/named_mutex.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kShowWindow = 1;  // wparam: the show command, text: the window's title
constexpr const char* kRunningSuffix = ".running";
// An ending desktop logs its agent out and stops its service first: a few seconds.
constexpr auto kEndingWait = 20s;
constexpr auto kLookAgain = 100ms;

// The channel's name: the lock's name and a fingerprint of the folder's real path (FNV-1a), so that
// desktops of one session on two data folders each have theirs. Short: the socket's path has a limit.
std::string channel_name(const std::string& folder, const std::string& name)
{
    char real[PATH_MAX];
    const std::string path = ::realpath(folder.c_str(), real) ? real : folder;
    uint32_t hash = 2166136261u;
    for (unsigned char c : path) {
        hash ^= c;
        hash *= 16777619u;
    }
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    return name + hex;
}

}  // namespace

CSingleInstanceLock::CSingleInstanceLock(std::string folder) : folder_(std::move(folder)) {}
CSingleInstanceLock::~CSingleInstanceLock() = default;

bool CSingleInstanceLock::Lock(const std::string& name, int, const std::string& title, int show)
{
    name_ = name;
    const std::string channel = channel_name(folder_, name);
    platform::channel_message request;
    request.message = kShowWindow;
    request.wparam = static_cast<uint64_t>(show);
    request.text = title;
    const auto give_up = std::chrono::steady_clock::now() + kEndingWait;
    for (;;) {
        auto mutex = std::make_unique<platform::named_mutex>(folder_, name);
        if (mutex->try_lock()) return Hold(std::move(mutex), channel);
        if (mutex->error() != EWOULDBLOCK) {
            return Refuse(Refusal::kLockFailed, mutex.get());
        }
        if (HolderRuns()) {
            if (platform::window_channel::post(channel, request)) return Refuse(Refusal::kAskedTheHolder);
            // It may have begun to end meanwhile, and then closed its channel.
            if (HolderRuns()) return Refuse(Refusal::kHolderUnreachable);
        } else if (std::chrono::steady_clock::now() > give_up) {
            return Refuse(Refusal::kHolderUnreachable);  // an ending desktop that does not end
        }
        std::this_thread::sleep_for(kLookAgain);
    }
}

void CSingleInstanceLock::Ending()
{
    requests_.reset();
    running_.reset();
}

// The channel opens before the running lock is taken: a later start that sees the desktop running can
// reach it (where their sessions share a runtime folder). Without the channel later starts cannot
// reach this one; they say so.
bool CSingleInstanceLock::Hold(std::unique_ptr<platform::named_mutex> mutex, const std::string& channel)
{
    mutex_ = std::move(mutex);
    requests_ = platform::channel_listener::open(channel, [this](const platform::channel_message& message) {
        if (message.message == kShowWindow && on_show_) on_show_(message.text, static_cast<int>(message.wparam));
    });
    running_ = std::make_unique<platform::named_mutex>(folder_, name_ + kRunningSuffix);
    running_->lock();  // a later start only looks at it for a moment
    refusal_ = Refusal::kNone;
    return true;
}

bool CSingleInstanceLock::Refuse(Refusal why, const platform::named_mutex* failed)
{
    refusal_ = why;
    lock_path_ = failed ? failed->path() : std::string();
    error_ = failed ? failed->error() : 0;
    return false;
}

// Whether the holder still runs, rather than ends (or is just starting, before it takes this lock).
bool CSingleInstanceLock::HolderRuns() const
{
    platform::named_mutex running(folder_, name_ + kRunningSuffix);
    return !running.try_lock();
}

/*
 * Runs the sound program on one end of a socket pair and reads the other end on a thread. That
 * thread writes log lines out, treats a stall as the loss of the card, and queues other news for
 * ask, which waits on the condition variable. Between packets it checks that the watched link
 * still moves. The lock guards the queue, the flags and the watch, and is released before the loss
 * callback runs.
 */
#include "standins/voice_engine/sound_process_link.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/folders.h"
#include "platform/process.h"
#include "service/foundation/Logging.h"
#include "standins/voice_engine/card_link.h"

namespace webrtc::voe {

namespace {
namespace msg = sound_messages;
// How often the channel's reader looks whether the open card still moves samples.
constexpr int kWatchEveryMs = 100;
}  // namespace

std::string sound_program() { return platform::program_dir() + "/" + msg::kProgram; }

sound_process::sound_process(const std::string& program) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
  channel = pair[0];
  // Our copy of the child's end is closed right after, or the reader would not see the channel end
  // when the process does.
  pid = platform::spawn(program, {program, std::to_string(::getpid())}, platform::environment_with({}),
                        {pair[1], msg::kChannelFd});
  ::close(pair[1]);
  if (pid < 0) {
    ended = true;
    return;
  }
  reader = std::thread([this] { read(); });
}

sound_process::~sound_process() {
  // The kill and the shutdown wake the reader, which is joined before waitpid because it may still
  // signal the id, and an id once reaped can be reused. A watch still set is reported lost on the
  // way.
  if (pid > 0) ::kill(pid, SIGKILL);
  if (channel >= 0) ::shutdown(channel, SHUT_RDWR);
  if (reader.joinable()) reader.join();
  if (pid > 0)
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  if (channel >= 0) ::close(channel);
}

bool sound_process::alive() {
  std::lock_guard<std::mutex> hold(lock);
  return pid > 0 && !ended && !killed;
}

// For one caller at a time: news that is not the awaited reply is dropped, even if another caller
// waits for it.
bool sound_process::ask(const msg::message& request, int fd, const char* reply, std::chrono::steady_clock::duration bound,
                        msg::message& answer) {
  if (!request.empty() && !msg::send(channel, request, fd)) return false;
  std::unique_lock<std::mutex> hold(lock);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    // The queue is emptied before `ended` is looked at, so a reply that came just before the
    // process ended still counts. The deadline is fixed once; dropped news does not extend it.
    while (!answers.empty()) {
      answer = std::move(answers.front());
      answers.pop_front();
      if (answer[0] == reply) return true;
    }
    if (ended || !answered.wait_until(hold, deadline, [&] { return ended || !answers.empty(); })) return false;
  }
}

void sound_process::watch(std::shared_ptr<card_link> link, std::function<void()> lost) {
  std::lock_guard<std::mutex> hold(lock);
  watched = std::move(link);
  watch_since.emplace(callback_watch::clock::now());
  on_loss = std::move(lost);
}

// A loss the reader has already taken up may still call its callback after this returns.
void sound_process::unwatch() {
  std::lock_guard<std::mutex> hold(lock);
  watched.reset();
  on_loss = nullptr;
}

void sound_process::read() {
  for (;;) {
    pollfd p{channel, POLLIN, 0};
    const int ready = ::poll(&p, 1, kWatchEveryMs);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      msg::message m;
      if (!msg::receive(channel, m)) break;
      if (m[0] == msg::kLog && m.size() == 2) {
        quorvex::Logger::write(m[1].data(), static_cast<int>(m[1].size()));
      } else if (m[0] == msg::kStalled) {
        card_lost("the sound process's card stopped calling back: the process is ended");
      } else {
        std::lock_guard<std::mutex> hold(lock);
        answers.push_back(std::move(m));
        answered.notify_all();
      }
    }
    if (!card_still()) card_lost("the sound process's card moves no samples: the process is ended");
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    ended = true;
    answered.notify_all();
  }
  card_lost("the sound process ended during a call");
}

bool sound_process::card_still() {
  std::lock_guard<std::mutex> hold(lock);
  return !watched || !watch_since->lost(watched->card_moves(), callback_watch::clock::now());
}

// Once per watch. Killing does not reap: the id stays this process's until the destructor waits.
void sound_process::card_lost(const char* why) {
  // Clearing `watched` under the lock makes later calls return early, so a stall followed by the
  // process's end is reported once. The callback runs on the reader's thread without the lock, so
  // it may call alive or unwatch, but must not destroy this object, which joins that thread.
  std::function<void()> lost;
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!watched) return;
    watched.reset();
    killed = true;
    lost = std::exchange(on_loss, nullptr);
  }
  LOG_WARN << why;
  ::kill(pid, SIGKILL);
  if (lost) lost();
}

}  // namespace webrtc::voe

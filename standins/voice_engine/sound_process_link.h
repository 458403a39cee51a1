#pragma once
// The service's side of one sound process (sound_messages.h): the program started with its end of
// the channel, the channel read on a thread of its own, the process ended with SIGKILL and reaped
// when this is destroyed. Used by the voice engine's card and by the call sounds' player.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "standins/voice_engine/callback_watch.h"
#include "standins/voice_engine/sound_messages.h"

namespace webrtc::voe {

class card_link;

// Starting the library lists the cards and asks each server: a second or more on a busy machine.
constexpr std::chrono::seconds kSoundListingBound{10};

// The sound process beside this program.
std::string sound_program();

class sound_process {
 public:
  // False from alive() when the program could not be started.
  explicit sound_process(const std::string& program);
  ~sound_process();
  sound_process(const sound_process&) = delete;
  sound_process& operator=(const sound_process&) = delete;

  // Started, not ended, and not given up on.
  bool alive();

  // Sends the request (with `fd` beside it) when not empty, then waits for the news `reply` within
  // `bound`; false when none came (the process ended or hangs). Other news meanwhile is dropped.
  bool ask(const sound_messages::message& request, int fd, const char* reply, std::chrono::steady_clock::duration bound,
           sound_messages::message& answer);

  // From now on the card's samples through `link` are watched, and `lost` is called once when they
  // stop, the card says it stopped, or the process ends; the process is then ended.
  void watch(std::shared_ptr<card_link> link, std::function<void()> lost);
  void unwatch();

 private:
  void read();
  bool card_still();
  void card_lost(const char* why);

  int channel = -1;
  pid_t pid = -1;
  std::thread reader;

  std::mutex lock;
  std::condition_variable answered;
  std::deque<sound_messages::message> answers;
  bool ended = false;
  bool killed = false;
  std::shared_ptr<card_link> watched;
  std::optional<callback_watch> watch_since;
  std::function<void()> on_loss;
};

}  // namespace webrtc::voe

// The sound card in a process of its own (Quorvex_sound, beside the service's program): the sound
// library and all it loads run there, and a library that aborts, crashes or hangs takes only that
// process. Samples pass through the card link's shared rings; requests and news through the channel.
// A process that does not answer within a bound, ends, or whose card stops moving samples is ended
// with SIGKILL, and the next listing or open starts a new one, which finds the devices and servers
// there are then.

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "service/foundation/Logging.h"
#include "standins/voice_engine/audio_hub.h"
#include "standins/voice_engine/card_link.h"
#include "standins/voice_engine/sound_messages.h"
#include "standins/voice_engine/sound_process_link.h"

namespace webrtc::voe {

namespace {

namespace msg = sound_messages;

// An open waits for the server's answer: a server that hangs holds it for good.
constexpr std::chrono::seconds kOpenBound{5};
// Below the device thread's own bound on a stop, so that the card is never left behind.
constexpr std::chrono::milliseconds kCloseBound{1500};

class process_card final : public device_backend {
 public:
  process_card(std::string program, std::function<void()> stalled)
      : program(std::move(program)), stalled(std::move(stalled)) {}
  ~process_card() override { child.reset(); }
  process_card(const process_card&) = delete;
  process_card& operator=(const process_card&) = delete;

  // A new process, and its listing; false when it gave none.
  bool begin() {
    child.reset();
    child = std::make_unique<sound_process>(program);
    msg::message listing;
    if (!child->alive()) {
      LOG_WARN << "the sound process " << program << " could not be started";
      return false;
    }
    if (!child->ask({}, -1, msg::kListing, kSoundListingBound, listing)) {
      LOG_WARN << "the sound process listed no devices within " << static_cast<int>(kSoundListingBound.count())
               << " s: it is ended";
      child.reset();
      return false;
    }
    read_listing(listing);
    return true;
  }

  bool empty() const { return inputs.empty() && outputs.empty(); }

  std::vector<std::string> capture_names() override { return inputs; }
  std::vector<std::string> playout_names() override { return outputs; }
  void connect(std::shared_ptr<card_link> to) override { link = std::move(to); }

  bool start(const std::string& capture, const std::string& playout) override {
    stop();
    if (!link || link->memory_fd() < 0) return false;
    // The last process was ended: a new one finds the devices there are now.
    if ((!child || !child->alive()) && !begin()) return false;
    msg::message answer;
    if (!child->ask({msg::kOpen, capture, playout}, link->memory_fd(), msg::kOpened, kOpenBound, answer)) {
      LOG_WARN << "the sound process did not open the card within " << static_cast<int>(kOpenBound.count())
               << " s: it is ended";
      child.reset();
      return false;
    }
    if (answer.size() < 3 || answer[1] != "1") {
      // Its library may predate the server (one started again): the next try starts a new process.
      child.reset();
      return false;
    }
    delay = std::atoi(answer[2].c_str());
    child->watch(link, stalled);
    return true;
  }

  void stop() override {
    if (!child) return;
    child->unwatch();
    if (!child->alive()) {
      child.reset();  // reaped now, not at the next open
      return;
    }
    msg::message answer;
    if (child->ask({msg::kClose}, -1, msg::kClosed, kCloseBound, answer)) return;
    LOG_WARN << "the sound process did not close the card within " << static_cast<int>(kCloseBound.count())
             << " ms: it is ended";
    child.reset();
  }

  int echo_delay_ms() const override { return delay; }

 private:
  void read_listing(const msg::message& m) {
    inputs.clear();
    outputs.clear();
    const size_t capture_count = m.size() > 1 ? std::strtoul(m[1].c_str(), nullptr, 10) : 0;
    for (size_t i = 2; i < m.size(); ++i) (i - 2 < capture_count ? inputs : outputs).push_back(m[i]);
  }

  const std::string program;
  const std::function<void()> stalled;
  std::unique_ptr<sound_process> child;
  std::shared_ptr<card_link> link;
  std::vector<std::string> inputs, outputs;
  int delay = 0;
};

}  // namespace

std::unique_ptr<device_backend> make_process_card(const std::string& program, std::function<void()> stalled) {
  auto card = std::make_unique<process_card>(program, std::move(stalled));
  if (!card->begin() || card->empty()) return nullptr;
  return card;
}

std::unique_ptr<device_backend> make_process_card(std::function<void()> stalled) {
  return make_process_card(sound_program(), std::move(stalled));
}

}  // namespace webrtc::voe

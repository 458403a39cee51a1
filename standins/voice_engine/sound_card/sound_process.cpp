#include "standins/voice_engine/sound_card/sound_process.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "service/foundation/Logging.h"
#include "standins/voice_engine/audio_hub.h"
#include "standins/voice_engine/card_link.h"
#include "standins/voice_engine/sound_card/sound_library.h"
#include "standins/voice_engine/sound_card/sound_player.h"
#include "standins/voice_engine/sound_messages.h"

namespace webrtc::voe {

namespace {

namespace msg = sound_messages;

// The channel's sending side, shared by the request loop, the card's threads and the log.
struct channel_out {
  std::mutex lock;
  int fd = -1;

  void send(const msg::message& m) {
    std::lock_guard<std::mutex> hold(lock);
    msg::send(fd, m);
  }
};

channel_out& out() {
  static channel_out c;
  return c;
}

// Log lines go to the service's log, which writes them as they are.
void log_to_service(const char* text, int length) { out().send({msg::kLog, std::string(text, static_cast<size_t>(length))}); }

msg::message listing(device_backend* card) {
  msg::message m{msg::kListing};
  const auto inputs = card ? card->capture_names() : std::vector<std::string>();
  const auto outputs = card ? card->playout_names() : std::vector<std::string>();
  m.push_back(std::to_string(inputs.size()));
  m.insert(m.end(), inputs.begin(), inputs.end());
  m.insert(m.end(), outputs.begin(), outputs.end());
  return m;
}

// A call sound from the service: its samples mapped from the memfd beside the request, played until
// its end or a stop.
void play(const msg::message& request, int memory, int channel) {
  struct stat about {};
  if (memory < 0 || ::fstat(memory, &about) != 0 || about.st_size <= 0) return;
  const auto bytes = static_cast<size_t>(about.st_size);
  void* base = ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, memory, 0);
  if (base == MAP_FAILED) return;
  const int rate = std::atoi(request[1].c_str()), channels = std::atoi(request[2].c_str());
  if (rate > 0 && channels > 0)
    play_sound({static_cast<const int16_t*>(base), bytes / sizeof(int16_t), rate, channels, request[3] == "1"}, channel);
  ::munmap(base, bytes);
}

}  // namespace

void run_sound_process(int channel) {
  out().fd = channel;
  quorvex::Logger::setOutput(log_to_service);
  std::unique_ptr<device_backend> card;
  if (start_sound_library()) card = make_portaudio_backend([] { out().send({msg::kStalled}); });
  out().send(listing(card.get()));
  // The link of the open card; the card's threads use it until it stops.
  std::shared_ptr<card_link> link;
  msg::message request;
  int memory = -1;
  while (msg::receive(channel, request, &memory)) {
    if (request[0] == msg::kOpen && request.size() == 3) {
      if (card) card->stop();
      link = memory >= 0 ? std::shared_ptr<card_link>(card_link::attach(memory)) : nullptr;
      memory = -1;
      bool opened = false;
      if (card && link) {
        card->connect(link);
        opened = card->start(request[1], request[2]);
      }
      out().send({msg::kOpened, opened ? "1" : "0", std::to_string(opened ? card->echo_delay_ms() : 0)});
    } else if (request[0] == msg::kPlay && request.size() == 4) {
      play(request, memory, channel);
      out().send({msg::kPlayed});
    } else if (request[0] == msg::kClose) {
      if (card) card->stop();
      link.reset();
      out().send({msg::kClosed});
    }
    if (memory >= 0) ::close(memory);
  }
  ::_exit(0);
}

}  // namespace webrtc::voe

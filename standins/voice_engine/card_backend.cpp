#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "service/foundation/Logging.h"
#include "standins/voice_engine/audio_hub.h"
#include "standins/voice_engine/card_link.h"
#include "standins/voice_engine/trace.h"

namespace webrtc::voe {

namespace {

// How long the device lists wait for the sound library's first listing (the service lists at the
// login, well before a call needs them).
constexpr std::chrono::seconds kFirstListing{5};
// How long a stream's stop is waited for before the stream is left behind.
constexpr std::chrono::seconds kStopBound{2};
// The devices are listed again, as a call ends or when their names are asked for between calls,
// once the last listing is this old: a device plugged in meanwhile is found. A listing starts the
// library afresh (half a second or more of probing), so it is not made for every call.
constexpr std::chrono::seconds kListingAge{30};
// A card lost in a call, or one that would not open, is tried again this often while the call lasts:
// a server that comes back is heard in the same call.
constexpr std::chrono::seconds kReopenEvery{2};
// How often the device thread looks whether a card tried again has come back.
constexpr std::chrono::milliseconds kReturnLook{200};

using clock_type = std::chrono::steady_clock;

int milliseconds_since(clock_type::time_point start) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start).count());
}

// What the callers want and what the device thread has done, shared with that thread: it may
// outlive the backend when a call into the sound library never returns.
struct card_state {
  card_state(card_factory f, bool chosen) : factory(std::move(f)), card_chosen(chosen) {}

  const card_factory factory;
  const bool card_chosen;

  std::mutex lock;
  std::condition_variable work;    // something for the device thread
  std::condition_variable listed;  // the first listing is published
  bool quitting = false;
  bool reconcile_asked = false;
  bool relist_asked = false;
  bool close_asked = false;  // the card stalled

  // What the callers want.
  bool wanted = false;
  std::string capture, playout;
  // The card failed this call (would not open, or stopped): the agent was told, and the card is tried
  // again from `reopen_at` on until it delivers.
  bool failing = false;
  clock_type::time_point reopen_at;

  // The device thread's latest listing.
  bool has_listing = false;
  bool listing_late = false;  // a caller waited for the first listing in vain
  bool no_card = false;  // the virtual device stands in for good
  std::vector<std::string> inputs, outputs;
  clock_type::time_point listed_at;

  // The card runs, linked to the frame clock; counts the cards made.
  bool live = false;
  int card_delay = 0;
  unsigned generation = 0;

  // The virtual device's real-time clock, the call's one clock from start to stop: a running card
  // is linked to it, else silence in and playout dropped.
  std::unique_ptr<device_backend> standin = make_virtual_backend();
  bool standin_running = false;

  void standin_on() {
    if (standin_running) return;
    standin->start("", "");
    standin_running = true;
  }
  void standin_off() {
    if (!standin_running) return;
    standin->stop();
    standin_running = false;
  }

  // Under the lock.
  void unlink() {
    live = false;
    use_card_link(nullptr);
  }
  void fail(const char* what) {
    reopen_at = clock_type::now() + kReopenEvery;
    if (failing) return;
    failing = true;
    audio_hub::instance().device_failed();
    LOG_WARN << what;
  }
};

// Every request to the card (listing, open, close), made on this one thread in the order the callers
// asked.
class device_thread {
 public:
  explicit device_thread(std::shared_ptr<card_state> s) : state(std::move(s)) {}

  void run() {
    list();
    for (;;) {
      std::unique_lock<std::mutex> hold(state->lock);
      const auto asked = [&] {
        return state->quitting || state->reconcile_asked || state->relist_asked || state->close_asked;
      };
      // A failing call's card is looked at now and then: tried again, or heard back.
      if (state->wanted && state->failing && state->reopen_at != clock_type::time_point::max())
        state->work.wait_for(hold, kReturnLook, asked);
      else
        state->work.wait(hold, asked);
      if (state->quitting) break;
      const bool relist = std::exchange(state->relist_asked, false);
      const bool close = std::exchange(state->close_asked, false);
      state->reconcile_asked = false;
      hold.unlock();
      if (close) close_card();
      if (relist && !open) list();
      reconcile();
    }
    close_card();
    card.reset();
  }

 private:
  // A new card lists the devices afresh (those plugged in since, the servers started since), and its
  // lists are published.
  void list() {
    const auto start = clock_type::now();
    card.reset();
    card = make_card();
    LOG_INFO << "sound devices listed in " << milliseconds_since(start) << " ms: "
             << static_cast<int>(card ? card->capture_names().size() : 0) << " for capture, "
             << static_cast<int>(card ? card->playout_names().size() : 0) << " for playout";
    std::lock_guard<std::mutex> hold(state->lock);
    state->no_card = !card;
    state->inputs = card ? card->capture_names() : std::vector<std::string>();
    state->outputs = card ? card->playout_names() : std::vector<std::string>();
    state->listed_at = clock_type::now();
    state->has_listing = true;
    state->listed.notify_all();
    if (!card && state->card_chosen) trace(kTraceWarning, "no sound card: using the virtual device");
  }

  bool listed_long_ago() {
    std::lock_guard<std::mutex> hold(state->lock);
    return clock_type::now() - state->listed_at > kListingAge;
  }

  std::shared_ptr<device_backend> make_card() {
    unsigned generation;
    {
      std::lock_guard<std::mutex> hold(state->lock);
      generation = ++state->generation;
    }
    std::weak_ptr<card_state> weak = state;
    return state->factory([weak, generation] {
      if (auto s = weak.lock()) stalled(*s, generation);
    });
  }

  // On the card's own thread: the stand-in takes over at once, whatever the device thread is doing.
  static void stalled(card_state& s, unsigned generation) {
    std::lock_guard<std::mutex> hold(s.lock);
    if (generation != s.generation || !s.live) return;
    s.unlink();
    audio_hub::instance().device_stopped();
    s.fail("the sound device stopped calling back (its sound server may have ended): the call goes on without it");
    s.close_asked = true;
    s.work.notify_all();
  }

  // Opens or closes the card as the callers now want it.
  void reconcile() {
    std::string capture, playout;
    bool wanted;
    clock_type::time_point reopen_at;
    {
      std::lock_guard<std::mutex> hold(state->lock);
      wanted = state->wanted;
      reopen_at = state->reopen_at;
      capture = state->capture;
      playout = state->playout;
    }
    if (open && (!wanted || capture != open_capture || playout != open_playout)) close_card();
    if (!wanted) {
      if (!open && listed_long_ago()) list();  // between calls, where nobody waits for it
      return;
    }
    if (open) {
      look_for_return();
      return;
    }
    if (clock_type::now() < reopen_at) return;
    if (!card) list();  // none at the last listing, or left behind: one may have come since (a server started after the login)
    if (!card) {
      std::lock_guard<std::mutex> hold(state->lock);
      if (!state->failing) audio_hub::instance().no_device();
      state->failing = true;
      state->reopen_at = clock_type::time_point::max();  // only a listing finds one, between calls
      return;
    }
    const auto start = clock_type::now();
    link = std::make_shared<card_link>();
    card->connect(link);
    if (!card->start(capture, playout)) {
      std::lock_guard<std::mutex> hold(state->lock);
      state->fail("the sound device could not be opened: the call goes on without it");
      return;
    }
    open = true;
    open_capture = capture;
    open_playout = playout;
    LOG_INFO << "the sound device runs, opened in " << milliseconds_since(start) << " ms";
    std::lock_guard<std::mutex> hold(state->lock);
    state->live = true;
    state->card_delay = card->echo_delay_ms();
    audio_hub::instance().set_echo_delay(state->card_delay);
    use_card_link(link);
    state->reconcile_asked = true;  // the callers may have changed their minds meanwhile
  }

  // A card opened again in a failing call is back once it delivers.
  void look_for_return() {
    std::lock_guard<std::mutex> hold(state->lock);
    if (!state->failing || !state->live || !link->delivered()) return;
    state->failing = false;
    audio_hub::instance().device_back();
    LOG_INFO << "the sound device is back: the call hears and speaks through it again";
  }

  // Stops the card on a thread of its own, waiting a while: a stream whose server went away may
  // never stop, and is then left behind with its thread.
  void close_card() {
    if (!open) return;
    open = false;
    {
      std::lock_guard<std::mutex> hold(state->lock);
      state->unlink();
    }
    std::promise<void> stopped;
    auto done = stopped.get_future();
    std::thread stopper([c = card, stopped = std::move(stopped)]() mutable {
      c->stop();
      stopped.set_value();
    });
    if (done.wait_for(kStopBound) == std::future_status::ready) {
      stopper.join();
      return;
    }
    stopper.detach();
    card.reset();
    LOG_WARN << "the sound device did not stop within " << static_cast<int>(kStopBound.count()) << " s: left behind";
  }

  const std::shared_ptr<card_state> state;
  std::shared_ptr<device_backend> card;
  std::shared_ptr<card_link> link;  // the open card's
  bool open = false;
  std::string open_capture, open_playout;
};

class card_backend final : public device_backend {
 public:
  card_backend(card_factory factory, bool card_chosen)
      : state(std::make_shared<card_state>(std::move(factory), card_chosen)) {
    // The stand-in keeps real time, and nobody takes its playout: only a speaker file hears it.
    virtual_audio_device::instance().set_manual_clock(false);
    virtual_audio_device::instance().keep_playout(false);
    worker = std::thread([s = state] { device_thread(s).run(); });
  }

  ~card_backend() override {
    {
      std::lock_guard<std::mutex> hold(state->lock);
      state->quitting = true;
      state->wanted = false;
      state->unlink();
      state->standin_off();
    }
    state->work.notify_all();
    // Its last stop is bounded; a thread stuck in the library's start is left to it.
    auto ended = std::async(std::launch::async, [w = std::move(worker)]() mutable { w.join(); });
    if (ended.wait_for(2 * kStopBound) != std::future_status::ready) {
      LOG_WARN << "the sound device thread did not end: left behind";
      std::thread([e = std::move(ended)]() mutable { e.wait(); }).detach();
    }
  }

  std::vector<std::string> capture_names() override { return names(&card_state::inputs); }
  std::vector<std::string> playout_names() override { return names(&card_state::outputs); }

  bool start(const std::string& capture, const std::string& playout) override {
    std::lock_guard<std::mutex> hold(state->lock);
    state->wanted = true;
    state->failing = false;
    state->reopen_at = {};
    state->capture = capture;
    state->playout = playout;
    state->standin_on();
    ask(state->reconcile_asked);
    return true;
  }

  // The call's clock runs on through a device chosen anew: only the card follows the choice.
  bool restart(const std::string& capture, const std::string& playout) override { return start(capture, playout); }

  void stop() override {
    std::lock_guard<std::mutex> hold(state->lock);
    state->wanted = false;
    state->standin_off();
    ask(state->reconcile_asked);
  }

  void sending_started() override {
    std::lock_guard<std::mutex> hold(state->lock);
    if (state->standin_running) state->standin->sending_started();
  }

  int echo_delay_ms() const override {
    std::lock_guard<std::mutex> hold(state->lock);
    return state->live ? state->card_delay : state->standin->echo_delay_ms();
  }

 private:
  // Under the lock.
  void ask(bool& flag) {
    flag = true;
    state->work.notify_all();
  }

  // A listing later than its bound (a loaded machine) leaves the call on the virtual device rather than
  // without voice, and the names asked for after it do not wait for it again.
  std::vector<std::string> names(std::vector<std::string> card_state::*list) {
    std::unique_lock<std::mutex> hold(state->lock);
    const auto wait = state->listing_late ? std::chrono::seconds(0) : kFirstListing;
    if (!state->listed.wait_for(hold, wait, [&] { return state->has_listing; })) {
      if (!state->listing_late) LOG_WARN << "the sound library has not listed its devices yet";
      state->listing_late = true;
    }
    if (state->no_card || !state->has_listing) {
      hold.unlock();
      return list == &card_state::inputs ? state->standin->capture_names() : state->standin->playout_names();
    }
    if (!state->wanted && clock_type::now() - state->listed_at > kListingAge) ask(state->relist_asked);
    return (*state).*list;
  }

  std::shared_ptr<card_state> state;
  std::thread worker;
};

}  // namespace

std::unique_ptr<device_backend> make_card_backend(card_factory factory, bool card_chosen) {
  return std::make_unique<card_backend>(std::move(factory), card_chosen);
}

}  // namespace webrtc::voe

/*
 * Keeps one process-wide pointer, swapped and read atomically; a reader's copy stays valid after a
 * replacement.
 */
#include "service/media/speech_taps.h"

#include <atomic>

namespace quorvex {
namespace {

std::shared_ptr<speech_taps> g_taps;

}  // namespace

void set_speech_taps(std::shared_ptr<speech_taps> taps) { std::atomic_store(&g_taps, std::move(taps)); }

std::shared_ptr<speech_taps> current_speech_taps() { return std::atomic_load(&g_taps); }

}  // namespace quorvex

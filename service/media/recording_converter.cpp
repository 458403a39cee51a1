/*
 * Holds one process-wide converter, swapped and read atomically, so that a caller's copy keeps the
 * old object alive through a replacement.
 */
#include "service/media/recording_converter.h"

#include <atomic>

namespace quorvex {
namespace {

std::shared_ptr<recording_converter> g_converter;

}  // namespace

void set_recording_converter(std::shared_ptr<recording_converter> converter)
{
    std::atomic_store(&g_converter, std::move(converter));
}

std::shared_ptr<recording_converter> current_recording_converter() { return std::atomic_load(&g_converter); }

}  // namespace quorvex

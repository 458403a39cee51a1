#pragma once
// Keeps an agent's local recordings under a size limit by deleting the oldest, once per service run.

#include <cstdint>
#include <string>

namespace quorvex {

struct record_cleanup_limits {
    uint64_t max_total_bytes = 524288000;  // 500 MiB
    int max_deletions = 31;                // per run
};

// Deletes the oldest .mp3 and .wav files directly in the folder and in its day folders while they
// add up to the limit or more; returns how many were deleted. Symbolic links are neither followed nor
// deleted, so nothing outside the folder is touched.
int remove_record_files_over_limit(const std::string& folder, const record_cleanup_limits& limits = {});

// The clean-up of the audio stream's set-up: the first call of the process runs it, later calls do
// nothing.
void remove_timeout_record_file(const std::string& folder);

}  // namespace quorvex

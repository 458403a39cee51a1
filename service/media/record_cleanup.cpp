/*
 * Deletes recordings oldest first until the folder's total drops below a size limit. The listing
 * takes a snapshot of path, size and write time, which is then sorted by age. The deletion loop
 * works from that snapshot alone and does not look at the folder again. A process-wide flag lets
 * remove_timeout_record_file() do this once.
 */
#include "service/media/record_cleanup.h"

#include "service/foundation/Logging.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <vector>

namespace quorvex {
namespace {

namespace fs = std::filesystem;

struct record_file {
    fs::path path;
    uint64_t size;
    fs::file_time_type written;
};

std::atomic<bool> g_cleanup_done{false};

// The comparison is case-sensitive, so "a.wav" matches and "a.WAV" does not.
bool is_recording(const fs::path& path)
{
    const fs::path extension = path.extension();
    return extension == ".mp3" || extension == ".wav";
}

// Regular files only, judged without following links. Throws filesystem_error when the folder
// cannot be read.
void list_recordings(const fs::path& folder, std::vector<record_file>& out, bool into_subfolders)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const fs::file_status status = entry.symlink_status();
        if (fs::is_directory(status)) {
            // Passing false stops the descent after one level of subfolders.
            if (into_subfolders) list_recordings(entry.path(), out, false);
            continue;
        }
        if (!fs::is_regular_file(status) || !is_recording(entry.path())) continue;
        // Size and time can throw too, for instance when a file vanishes after being listed; the
        // caller then deletes nothing.
        out.push_back({entry.path(), entry.file_size(), entry.last_write_time()});
    }
}

}  // namespace

int remove_record_files_over_limit(const std::string& folder, const record_cleanup_limits& limits)
{
    std::vector<record_file> files;
    try {
        list_recordings(folder, files, true);
    } catch (const fs::filesystem_error&) {
        LOG_INFO << "remove_timeout_record_file() exception";
        return 0;
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const record_file& a, const record_file& b) { return a.written < b.written; });
    uint64_t total = 0;
    for (const record_file& f : files) total += f.size;
    int removed = 0;
    for (const record_file& f : files) {
        // A total equal to the limit still deletes. With a limit of 500 and sizes 200, 200 and
        // 150, removing the oldest leaves 350 and the loop ends.
        if (removed >= limits.max_deletions || total < limits.max_total_bytes) break;
        std::error_code failed;
        // A file that cannot be removed stays in the total and uses up no deletion, so the next
        // oldest is tried.
        if (fs::remove(f.path, failed)) {
            ++removed;
            total -= f.size;
        }
    }
    return removed;
}

void remove_timeout_record_file(const std::string& folder)
{
    // The exchange lets just one of several simultaneous callers through; it happens before the
    // work, so a failed run is not repeated.
    if (g_cleanup_done.exchange(true)) return;
    LOG_INFO << "remove_timeout_record_file() start";
    const int removed = remove_record_files_over_limit(folder);
    LOG_INFO << "remove_timeout_record_file() end,remove_file_count = " << removed;
}

}  // namespace quorvex

#pragma once
// A day's log folder packed into a zip archive.

#include <string>

namespace quorvex {

constexpr size_t kMaxEntryName = 259;      // characters; longer entries are left out
constexpr size_t kCopyBlock = 102400;      // bytes read and written at a time

// Writes a new archive at `archive_path` (an old file there is replaced) holding every file and subfolder
// below `folder` except the archive itself. A file directly in the folder is stored under its name; one
// in a subfolder under the subfolder's entry name, "//" and its own name; a subfolder gets an entry of
// its own, its entry name and "/", without data. Files are deflated at zlib's default level, with zero
// entry times and no extra fields or comments; one that cannot be opened leaves its entry empty.
// Symbolic links and special files are left out, so nothing outside the folder is read. False when no
// archive was made; an archive that failed part-way is removed.
bool write_log_archive(const std::string& folder, const std::string& archive_path);

}  // namespace quorvex

#pragma once
// Files opened close-on-exec: whole-file reads and replacements, streams, scratch files.

#include <cstdio>
#include <string>
#include <sys/types.h>

namespace platform {

// Every handle these open is close-on-exec: a program started meanwhile by any thread must not keep a
// file of ours open (for writing, that also stops the file from being run: "text file busy").

// Reads the whole file into text. 0 on success, else the errno of the failure (ENOENT: no such file).
int read_file(const std::string& path, std::string& text);

// Reads from the descriptor's position to its end into text. 0 on success, else the errno.
int read_all(int fd, std::string& text);

// A stdio stream on the file, opened as fopen opens it for `mode` ("rb", "wb", "a+"...). Null with errno.
std::FILE* open_stream(const std::string& path, const char* mode);

// A file without a name for scratch data, to read and write; it is gone once closed. -1 with errno.
int open_scratch_file();

// Replaces the file with text so that readers see either the old or the new content, never a part:
// the text goes to a temporary file in the same folder, which is then renamed over the file. The file
// keeps its permission bits; a new file gets `new_mode`. False when nothing was replaced.
bool replace_file(const std::string& path, const std::string& text, mode_t new_mode);

// Opens the file to be written from its start, made with `new_mode` (less the umask) when missing; never
// through a link. The descriptor, or -1 with errno.
int open_to_write(const std::string& path, mode_t new_mode);

// Writes all of data, going on after an interrupted or a short write. False on an error.
bool write_all(int fd, const char* data, size_t size);

// Copies the file's content and permission bits to `to`, which is replaced when it is there. 0 on
// success, else the errno of the failure.
int copy_file(const std::string& from, const std::string& to);

}  // namespace platform

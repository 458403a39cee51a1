#pragma once
// Whole-file reads and replacements.

#include <string>
#include <sys/types.h>

namespace platform {

// Reads the whole file into text. 0 on success, else the errno of the failure (ENOENT: no such file).
int read_file(const std::string& path, std::string& text);

// Replaces the file with text so that readers see either the old or the new content, never a part:
// the text goes to a temporary file in the same folder, which is then renamed over the file. The file
// keeps its permission bits; a new file gets `new_mode`. False when nothing was replaced.
bool replace_file(const std::string& path, const std::string& text, mode_t new_mode);

}  // namespace platform

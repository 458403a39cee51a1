#pragma once
// The MP3 library, libmp3lame, loaded by name at run time: a machine without it still runs, and only
// what needs MP3 reports the library missing. One loader for every user of the library.

namespace quorvex {

constexpr const char* kLameLibraryName = "libmp3lame.so.0";

// The function of that name in the library file, or null when the file or the function is missing.
// A file is loaded at its first call and stays loaded for the process.
void* lame_symbol(const char* name, const char* file_name = kLameLibraryName);

}  // namespace quorvex

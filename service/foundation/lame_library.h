#pragma once
// The MP3 library, libmp3lame, loaded by name at run time: a machine without it still runs, and only
// what needs MP3 reports the library missing. One loader for every user of the library.

namespace quorvex {

// The library's function of that name, or null when the library or the function is missing. The
// library is loaded at the first call and stays loaded for the process.
void* lame_symbol(const char* name);

}  // namespace quorvex

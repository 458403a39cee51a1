#pragma once
// What the programs that take over the file system calls of a process (change_stops, the sequence
// test's change points) share: the real call, and whether an open makes a file.

#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace taken_over {

template <class Function>
Function Real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Opening an existing file changes nothing until it is written, and writes are not changes.
inline bool Creates(const char* path, int flags)
{
    struct stat st {};
    const int saved = errno;
    const bool creates = (flags & O_CREAT) && ::lstat(path, &st) != 0;
    errno = saved;
    return creates;
}

inline mode_t ModeArgument(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace taken_over

// Loaded into a program (LD_PRELOAD) by the tests that kill it part-way: after every change the program
// makes to the file system (a name created, renamed, linked or removed, a file or stream opened to be
// created) it says which on stdout and waits for a line on stdin before it goes on. A kill at any moment
// leaves what a kill at one of these stops leaves.

// The file system calls are taken over here, so the library's inline checking wrappers must not be.
#undef _FORTIFY_SOURCE

#include "taken_over_calls.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using taken_over::Creates;
using taken_over::ModeArgument;
using taken_over::Real;

void Pause(const std::string& what)
{
    const std::string line = what + "\n";
    for (size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(1, line.data() + done, line.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
    char c = 0;
    while (::read(0, &c, 1) == 1 && c != '\n') {
    }
}

int Changed(int result, const char* call, const char* path)
{
    if (result < 0) return result;
    const int saved = errno;
    Pause(std::string("change ") + call + " " + path);
    errno = saved;
    return result;
}

// A stream opened to write ("w", "a", or either with "+") makes the file when it is missing.
FILE* StreamOpened(const char* call, const char* path, const char* mode)
{
    const auto real = Real<FILE* (*)(const char*, const char*)>(call);
    const bool writes = mode[0] == 'w' || mode[0] == 'a';
    if (!Creates(path, writes ? O_CREAT : 0)) return real(path, mode);
    FILE* stream = real(path, mode);
    Changed(stream ? 0 : -1, call, path);
    return stream;
}

int Opened(const char* call, const char* path, int flags, mode_t mode)
{
    const auto real = Real<int (*)(const char*, int, ...)>(call);
    if (!Creates(path, flags)) return real(path, flags, mode);
    return Changed(real(path, flags, mode), call, path);
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) noexcept
{
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    return Changed(real(from, to), "rename", to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) noexcept
{
    static const auto real = Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return Changed(real(fromDir, from, toDir, to, flags), "renameat2", to);
}

int link(const char* from, const char* to) noexcept
{
    static const auto real = Real<int (*)(const char*, const char*)>("link");
    return Changed(real(from, to), "link", to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept
{
    static const auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return Changed(real(fromDir, from, toDir, to, flags), "linkat", to);
}

int symlink(const char* target, const char* path) noexcept
{
    static const auto real = Real<int (*)(const char*, const char*)>("symlink");
    return Changed(real(target, path), "symlink", path);
}

int unlink(const char* path) noexcept
{
    static const auto real = Real<int (*)(const char*)>("unlink");
    return Changed(real(path), "unlink", path);
}

int mkdir(const char* path, mode_t mode) noexcept
{
    static const auto real = Real<int (*)(const char*, mode_t)>("mkdir");
    return Changed(real(path, mode), "mkdir", path);
}

int rmdir(const char* path) noexcept
{
    static const auto real = Real<int (*)(const char*)>("rmdir");
    return Changed(real(path), "rmdir", path);
}

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    return Opened("open", path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    return Opened("open64", path, flags, mode);
}

FILE* fopen(const char* path, const char* mode) { return StreamOpened("fopen", path, mode); }

FILE* fopen64(const char* path, const char* mode) { return StreamOpened("fopen64", path, mode); }

}  // extern "C"

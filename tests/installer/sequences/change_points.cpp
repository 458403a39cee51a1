// The file system calls that change names are taken over here: see change_points.h.

// The library's inline checking wrappers must not be taken over.
#undef _FORTIFY_SOURCE

#include "change_points.h"

#include "tests/installer/runner/taken_over_calls.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace change_points {
namespace {

// While kOff or kCount stands a change is only counted; kEnd and kPause also use up left, the
// changes still to come before the stop.
enum class Mode { kOff, kCount, kEnd, kPause };
Mode mode = Mode::kOff;
int left = 0;
int counted = 0;
int toldFd = -1;
int goFd = -1;

// Called after a call that succeeded, so the change is already made when the process stops.
// EndAt(3) sets left to 3: the first two changes leave 2 and 1 and return, the third leaves 0 and
// ends the process.
void Reached()
{
    ++counted;
    if (mode == Mode::kOff || mode == Mode::kCount || --left > 0) return;
    if (mode == Mode::kEnd) ::_exit(kKilled);
    // Set before the wait so that the pause happens once: after the parent's byte the later
    // changes are only counted.
    mode = Mode::kCount;
    char byte = 1;
    if (::write(toldFd, &byte, 1) != 1 || ::read(goFd, &byte, 1) != 1) ::_exit(kKilled);
}

}  // namespace

void EndAt(int n)
{
    mode = Mode::kEnd;
    left = n;
}

void PauseAt(int n, int told, int go)
{
    mode = Mode::kPause;
    left = n;
    toldFd = told;
    goFd = go;
}

void Count()
{
    mode = Mode::kCount;
    counted = 0;
}

int Counted() { return counted; }

}  // namespace change_points

namespace {

using taken_over::Creates;
using taken_over::ModeArgument;
using taken_over::Real;

// A failed call changed no name and is passed on uncounted. errno is put back because the write
// and read of a pause may set it, and the caller must see what the real call left.
int Changed(int result)
{
    if (result < 0) return result;
    const int saved = errno;
    change_points::Reached();
    errno = saved;
    return result;
}

using OpenCall = int (*)(const char*, int, ...);
using StreamCall = FILE* (*)(const char*, const char*);

int Opened(OpenCall real, const char* path, int flags, mode_t mode)
{
    // Asked before the real call: once that has run the file exists and could not be told from one
    // that was there before.
    if (!Creates(path, flags)) return real(path, flags, mode);
    return Changed(real(path, flags, mode));
}

FILE* StreamOpened(StreamCall real, const char* path, const char* mode)
{
    // A mode beginning with r, r+ too, never makes a file; flags of 0 make Creates answer no.
    const bool creates = Creates(path, mode[0] == 'w' || mode[0] == 'a' ? O_CREAT : 0);
    FILE* stream = real(path, mode);
    if (creates) Changed(stream ? 0 : -1);
    return stream;
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) noexcept
{
    // Looked up once, at the first call. Real finds the next definition after this one; calling
    // rename by name here would come back to this function for ever.
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    return Changed(real(from, to));
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) noexcept
{
    static const auto real = Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return Changed(real(fromDir, from, toDir, to, flags));
}

int link(const char* from, const char* to) noexcept
{
    static const auto real = Real<int (*)(const char*, const char*)>("link");
    return Changed(real(from, to));
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept
{
    static const auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return Changed(real(fromDir, from, toDir, to, flags));
}

int symlink(const char* target, const char* path) noexcept
{
    static const auto real = Real<int (*)(const char*, const char*)>("symlink");
    return Changed(real(target, path));
}

int unlink(const char* path) noexcept
{
    static const auto real = Real<int (*)(const char*)>("unlink");
    return Changed(real(path));
}

int mkdir(const char* path, mode_t mode) noexcept
{
    static const auto real = Real<int (*)(const char*, mode_t)>("mkdir");
    return Changed(real(path, mode));
}

int rmdir(const char* path) noexcept
{
    static const auto real = Real<int (*)(const char*)>("rmdir");
    return Changed(real(path));
}

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    // The third argument is read only where the flags say one was passed; otherwise the real call
    // gets 0 for it.
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    static const auto real = Real<OpenCall>("open");
    return Opened(real, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    static const auto real = Real<OpenCall>("open64");
    return Opened(real, path, flags, mode);
}

FILE* fopen(const char* path, const char* mode)
{
    static const auto real = Real<StreamCall>("fopen");
    return StreamOpened(real, path, mode);
}

FILE* fopen64(const char* path, const char* mode)
{
    static const auto real = Real<StreamCall>("fopen64");
    return StreamOpened(real, path, mode);
}

int fsync(int) { return 0; }

int fdatasync(int) { return 0; }

}  // extern "C"

/*
 * Wraps the POSIX file calls in whole-file reads, replacements and copies whose reads and writes
 * go on after a signal interrupts them. read_file and copy_file build on read_all and write_all
 * and report an errno, while replace_file only tells whether it worked.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int read_file(const std::string& path, std::string& text)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = read_all(fd, text);
    ::close(fd);
    return error;
}

int read_all(int fd, std::string& text)
{
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        text.append(buffer, static_cast<size_t>(n));
    }
}

std::FILE* open_stream(const std::string& path, const char* mode)
{
    return std::fopen(path.c_str(), (std::string(mode) + "e").c_str());  // e: O_CLOEXEC
}

int open_scratch_file() { return ::memfd_create("scratch", MFD_CLOEXEC); }

bool replace_file(const std::string& path, const std::string& text, mode_t new_mode)
{
    struct stat st;
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : new_mode;

    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0) return false;
    // mkostemp creates the file with mode 0600, so the wanted bits are set by hand. fsync comes
    // before the rename, so that a system crash does not leave the name on content that never
    // reached the disk.
    const bool written = write_all(fd, text.data(), text.size()) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // close comes first so that the descriptor is released even when writing failed; the rename
    // runs only if everything before it worked.
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

int open_to_write(const std::string& path, mode_t new_mode)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, new_mode);
}

bool write_all(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int copy_file(const std::string& from, const std::string& to)
{
    struct stat st;
    if (::stat(from.c_str(), &st) != 0) return errno;
    std::string content;
    // The source is in memory before open_to_write truncates the target, so copying a file onto
    // itself keeps its content.
    if (const int error = read_file(from, content)) return error;
    const int fd = open_to_write(to, st.st_mode & 07777);
    if (fd < 0) return errno;
    // open applies its mode only to a new file, less the umask, so fchmod sets the exact bits.
    const bool written = write_all(fd, content.data(), content.size()) && ::fchmod(fd, st.st_mode & 07777) == 0;
    const int error = written ? 0 : errno;
    if (::close(fd) != 0 && written) return errno;
    return error;
}

}  // namespace platform

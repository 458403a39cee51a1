/*
 * Works out folder paths from environment variables, with the password database or fixed names as
 * fallbacks, and creates folders on request. runtime_dir only names its folder, so
 * runtime_dir_ready has to succeed before files are made there. writable_folder builds on
 * create_directories and turns a failure into an errno for the caller.
 */
#include "platform/folders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// "/a//" becomes "/a", but a lone "/" is kept, as it would otherwise turn into an empty path.
std::string without_trailing_slash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The user's entry in the password database: its home or its name; empty when there is none.
std::string password_field(uid_t user, char* passwd::*field)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !(found->*field)) {
        return "";
    }
    // The entry's fields point into buffer, so the text is copied into the returned string before
    // buffer goes.
    return found->*field;
}

std::string password_home(uid_t user) { return password_field(user, &passwd::pw_dir); }

// $HOME, else the home of this user in the password database.
std::string home_dir()
{
    const std::string home = env("HOME");
    return home.empty() ? password_home(::getuid()) : home;
}

bool is_dir(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string common_documents_dir()
{
    for (const char* name : {"ORVANTEL_COMMON_DOCUMENTS", "XDG_DOCUMENTS_DIR"}) {
        const std::string value = env(name);
        if (!value.empty()) return without_trailing_slash(value);
    }
    const std::string home = home_dir();
    return home.empty() ? "" : without_trailing_slash(home) + "/Documents";
}

std::string data_dir()
{
    const std::string documents = common_documents_dir();
    // Never the root of the file system.
    if (documents.empty()) {
        throw std::runtime_error("no home folder for the data folder: set HOME or ORVANTEL_COMMON_DOCUMENTS");
    }
    return documents + "/Orvantel";
}

std::string program_dir()
{
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", &path[0], path.size());
    // readlink adds no NUL and cuts a long path without an error, so a count that fills the buffer
    // is taken as cut.
    if (n <= 0 || static_cast<size_t>(n) >= path.size()) return "";
    path.resize(static_cast<size_t>(n));
    return folder_of(path);
}

std::string runtime_dir()
{
    const std::string value = env("XDG_RUNTIME_DIR");
    if (!value.empty()) return without_trailing_slash(value);
    const std::string temp = env("TMPDIR");
    return (temp.empty() ? std::string("/tmp") : without_trailing_slash(temp)) + "/orvantel-" +
           std::to_string(::geteuid());
}

bool runtime_dir_ready()
{
    if (!env("XDG_RUNTIME_DIR").empty()) return true;
    const std::string path = runtime_dir();
    if (::mkdir(path.c_str(), kPrivateDirMode) != 0 && errno != EEXIST) return false;
    struct stat st;
    // A folder that was there already passes mkdir with EEXIST, so its owner and mode are checked
    // here; lstat does not follow a link. Mode 0750 leaves 050 under the mask and is refused.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

std::string account_home() { return without_trailing_slash(password_home(::geteuid())); }

std::string user_name(uid_t user) { return password_field(user, &passwd::pw_name); }

std::string folder_of(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

bool create_directories(const std::string& path, mode_t mode)
{
    if (path.empty()) return false;
    // The search starts at 1 to skip a leading '/'. "/a/b" makes "/a" first, then "/a/b", when
    // find returns npos and substr takes the whole path.
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    // mkdir reports EEXIST for a plain file as well, so the end result is checked.
    return is_dir(path);
}

int writable_folder(const std::string& path)
{
    const int made = create_directories(path, kPrivateDirMode) ? 0 : errno;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return made != 0 ? made : errno;  // why it could not be made
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    // Making a file in a folder takes both write and search permission on it.
    return ::access(path.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

}  // namespace platform

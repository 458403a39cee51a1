#include "installer/model/FileBackups.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char* kSuffix = ".orvantel-old";
}

bool FileBackups::Keep(const std::string& path)
{
    struct stat st {};
    for (const auto& entry : kept_)
        if (entry.first == path) return true;  // the earliest copy is the one to restore
    if (::lstat(path.c_str(), &st) != 0) {
        created_.push_back(path);
        return true;
    }
    if (S_ISDIR(st.st_mode)) return true;
    std::string copy = path + kSuffix;
    for (int n = 1; ::lstat(copy.c_str(), &st) == 0; ++n) copy = path + kSuffix + std::to_string(n);
    if (std::rename(path.c_str(), copy.c_str()) != 0) return false;
    kept_.emplace_back(path, copy);
    return true;
}

void FileBackups::RemoveCreated()
{
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) ::unlink(it->c_str());
    created_.clear();
}

void FileBackups::Restore()
{
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) std::rename(it->second.c_str(), it->first.c_str());
    kept_.clear();
}

void FileBackups::Discard()
{
    for (const auto& entry : kept_) ::unlink(entry.second.c_str());
    kept_.clear();
    created_.clear();
}

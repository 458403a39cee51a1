/*
 * Handles paths as plain texts: links and ".." are not resolved, and only the mount point test
 * asks the file system.
 */
#include "installer/model/PathNames.h"

#include <sys/stat.h>

std::string EnsureSlash(std::string path)
{
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string ToForwardSlashes(std::string text)
{
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

std::string Trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool IsDriveRoot(const std::string& path)
{
    std::string p = path;
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p == "/") return true;
    struct stat self {};
    struct stat parent {};
    // A path that does not exist, or cannot be examined, counts as no root.
    if (::stat(p.c_str(), &self) != 0 || ::stat((p + "/..").c_str(), &parent) != 0) return false;
    return self.st_dev != parent.st_dev;  // a mount point
}

std::string MakeRelativePath(const std::string& path, const std::string& base)
{
    const size_t at = path.find(base);
    return at == std::string::npos ? path : path.substr(at + base.size());
}

bool IsPathUnder(const std::string& path, const std::string& folder)
{
    const std::string p = Trimmed(path);
    std::string f = Trimmed(folder);
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    // The length test keeps the folder itself out: "bin/" is not below "bin", as 4 is not more
    // than 3 + 1, while "bin/x" is.
    return p.size() > f.size() + 1 && p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
}

bool IsSafeEntryName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.back() == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        // Whole parts are compared, so "a..b" passes while "a/../b" is refused; "a//b" fails on
        // its empty part.
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}


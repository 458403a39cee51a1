/*
 * Checks names that arrive from outside and builds download URLs from them. A package name must
 * match a strict pattern, a plain file name may hold nothing that names another folder or drive,
 * and the URL percent-encodes the name behind a fixed path.
 */
#include "desktop/browsers_dialogs/update/update_names.h"

#include <cctype>
#include <regex>

namespace update_names {

namespace {
constexpr const char* kFilesPath = "/Tambra_Update_Host/updateFiles/";
}

bool IsPackageName(const std::string& name)
{
    static const std::regex pattern("[A-Za-z0-9._-]{1,100}\\.cab");
    // 104 is 100 characters plus ".cab"; testing the length first keeps long input away from the
    // regex matcher.
    return name.size() <= 104 && std::regex_match(name, pattern);
}

bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

std::string UrlEncoded(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            // High four bits first: a space, 0x20, becomes "%20".
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

std::string PackageUrl(bool https, const std::string& address, unsigned port, const std::string& name)
{
    return std::string(https ? "https://" : "http://") + address + ":" + std::to_string(port) + kFilesPath +
           UrlEncoded(name);
}

}  // namespace update_names

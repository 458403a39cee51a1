#pragma once
// The names an update brings from outside: the package's file name from the update server's answer
// and the file names inside the package. Each is checked before it becomes part of a URL or a path.

#include <string>

namespace update_names {

// Letters, digits, ".", "_" and "-", 1 to 100 of them, then ".cab".
bool IsPackageName(const std::string& name);

// A plain file name: not empty, not "." or "..", no "/" or "\", no drive ("C:"), no control character.
bool IsPlainFileName(const std::string& name);

// "%XX" for every byte but letters, digits and "-._~".
std::string UrlEncoded(const std::string& text);

// http(s)://<address>:<port>/Tambra_Update_Host/updateFiles/<name, URL-encoded>.
std::string PackageUrl(bool https, const std::string& address, unsigned port, const std::string& name);

}  // namespace update_names

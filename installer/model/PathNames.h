#pragma once
// Paths as texts: the tests and the spellings every part of the model uses.

#include <string>

std::string EnsureSlash(std::string path);
std::string ToForwardSlashes(std::string text);
std::string Trimmed(const std::string& text);
bool IsDriveRoot(const std::string& path);  // "/" or a mount point
std::string MakeRelativePath(const std::string& path, const std::string& base);
// The component-wise test: path lies strictly below folder (bin/x is below bin, bin2/x is not).
bool IsPathUnder(const std::string& path, const std::string& folder);
// An archive entry name that may become a file below the target: relative, no "..", no drive, no
// backslash tricks. Folder entries (ending in '/') are not files.
bool IsSafeEntryName(const std::string& name);

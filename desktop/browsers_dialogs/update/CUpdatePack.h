#pragma once
// The update package as the desktop reads it: a cabinet holding one file (named as the package
// without ".cab") with the file table, all integers 32-bit little-endian:
//   total length, entry count N, then N entries of name length L, L bytes of name, path code,
//   content size S and S bytes of content; the total length is 8 plus 12 + L + S per entry.
// Loading unpacks the cabinet from the package's bytes in memory (the bytes whose signature was
// checked; nothing is read back from disk) and reads the table; writing puts every file and
// "Update.ini" (which names each file and its path code for the updater) into a folder.
// Everything in a package comes from a download: lengths are checked against the bytes left before
// anything is allocated, and a name that is not a plain file name refuses the whole package.

#include <cstdint>
#include <map>
#include <string>

class CFilePack {
public:
    std::string name;     // at most kMaxName bytes, a plain file name
    int32_t pathCode = 0; // where the updater puts the file; passed on unchanged
    std::string content;  // the file's bytes
};

class CUpdatePack {
public:
    static constexpr int32_t kMaxName = 259;
    static constexpr int32_t kEmptyLength = 8;
    static constexpr const char* kIniName = "Update.ini";

    // Unpacks the cabinet of the package at packagePath, given as its bytes, and reads its file table.
    bool Load(const std::string& packagePath, const std::string& packageBytes);
    // Reads a file table; false (the package unchanged) for a table that is not exactly one.
    bool ReadTable(const std::string& table);

    // Writes every file and Update.ini into folder; iniPath gets Update.ini's full path.
    bool WriteFiles(const std::string& folder, std::string& iniPath) const;

    int32_t TotalLength() const { return totalLength_; }
    const std::map<std::string, CFilePack>& Files() const { return files_; }

private:
    int32_t totalLength_ = kEmptyLength;
    std::map<std::string, CFilePack> files_;  // by name: a name given twice keeps the later entry
};

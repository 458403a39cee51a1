#pragma once
// Files that an install replaces are moved aside first, so that a rolled-back install puts them back
// and the earlier installation still works; a finished install drops them.

#include <string>
#include <utility>
#include <vector>

class FileBackups {
public:
    // Moves an existing file at path aside, or notes that the install creates it. False when it exists
    // and cannot be moved.
    bool Keep(const std::string& path);
    void RemoveCreated();  // deletes what the install created, journaled or not
    void Restore();        // puts every kept file back, newest first
    void Discard();        // deletes the kept copies

private:
    std::vector<std::pair<std::string, std::string>> kept_;  // original, copy
    std::vector<std::string> created_;
};

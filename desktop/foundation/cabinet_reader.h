#pragma once
// Reads a cabinet held in memory into its entries, each with a name that is safe to create below a
// folder. The cabinet's bytes come from a download, so nothing in them is trusted.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tambra {

struct cabinet_entry {
    std::string path;        // relative, "/"-separated, no "." or ".." parts
    std::string data;
    int64_t modified = 0;    // seconds since the epoch
    uint32_t attributes = 0; // read-only, hidden, system, archive bits only
};

// A cabinet whose files together claim more is refused before anything is unpacked.
constexpr uint64_t kMaxCabinetContent = 1000000000;

// The name as a relative path ("\" read as a separator, empty and "." parts dropped); empty when
// the name is absolute (also a drive name such as "C:"), holds a ".." part, or is nothing at all.
std::string cabinet_entry_path(const std::string& name);

// False when the bytes are not a cabinet or it claims too much; entries with unsafe names are
// left out (and logged).
bool read_cabinet(const void* data, size_t size, std::vector<cabinet_entry>& entries);

}  // namespace tambra

#pragma once
// Update packages as the update server offers them: the file table of the desktop's package format
// (32-bit little-endian total length, entry count, then per entry name length, name, path code,
// content size, content) in a cabinet named as the inner file plus ".cab", and an Ed25519
// signature over the whole cabinet.

#include <cstdint>
#include <string>

struct evp_pkey_st;
#include <vector>

namespace platform_sim {

struct update_file {
    std::string name;
    int32_t path_code = 0;  // 0 a plain file, 1 a program (the updater's codes)
    std::string content;
};

// The file table with the given files, the total length its own size.
std::string update_table(const std::vector<update_file>& files);

// Writes a cabinet at cab_path holding one file, named inner_name, with the bytes. False when it
// cannot be written.
bool write_cabinet(const std::string& cab_path, const std::string& inner_name, const std::string& bytes);

// An Ed25519 key pair made at start; the private half never leaves the process.
class signing_key {
public:
    signing_key();  // a new random key; throws std::runtime_error when none can be made
    ~signing_key();
    signing_key(const signing_key&) = delete;
    signing_key& operator=(const signing_key&) = delete;

    std::string public_base64() const;  // the 32 raw bytes in base64, as [Update] PublicKey takes it
    std::string sign(const std::string& bytes) const;  // 64 bytes

private:
    evp_pkey_st* key_;
};

}  // namespace platform_sim

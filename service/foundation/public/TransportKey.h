#pragma once
// The 16-byte key of the reliable UDP, the same on every peer. It is a setting: a key file that only
// its owner may read, else the built-in default. The key itself is never logged or shown.

#include <array>
#include <cstdint>
#include <string>

namespace quorvex {

using transport_key = std::array<uint8_t, 16>;

transport_key default_transport_key();

// $ORVANTEL_TRANSPORT_KEY_FILE when set, else "transport.key" in the data folder.
std::string transport_key_file(const std::string& data_folder);

// A missing file gives the default key. A file that is not a regular file of exactly 16 bytes, or
// that anyone but its owner may read or write, is refused: false, with an ERROR line, key unchanged.
bool load_transport_key(const std::string& path, transport_key& key);

// Loads the key file of the data folder into the process-wide key that CCreditUDP takes; false
// when the file is refused, and the process-wide key stays as it was.
bool init_transport_key(const std::string& data_folder);
transport_key process_transport_key();

}  // namespace quorvex

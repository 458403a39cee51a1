#pragma once
// The browser-emulation value of the desktop program in the registry store (the current user's hive:
// an INI file under $ORVANTEL_REGISTRY_DIR, else $XDG_CONFIG_HOME/Orvantel/registry, else
// ~/.config/Orvantel/registry). The page views read nothing from it on this system; it is kept for
// the tools that look it up.

#include <cstdint>
#include <optional>
#include <string>

namespace browser_emulation {

constexpr const char* kKey = "SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION";
constexpr const char* kValueName = "Tambra_Client.exe";

std::string CurrentUserHive();
// The value of list index 1..9; none for another index.
std::optional<uint32_t> ValueOf(int index);
// The list index for an Internet Explorer version text ("11.0.9600.1": 11 -> 1, 10 -> 3, 9 -> 5, 8 -> 7,
// anything else 9).
int IndexForVersion(const std::string& version);
// False when the store cannot be written.
bool Write(uint32_t value);
std::optional<uint32_t> Read();

}  // namespace browser_emulation

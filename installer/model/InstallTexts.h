#pragma once
// The installer's texts: section "Installer" of its language package.

#include "desktop/foundation/ResourceLoader.h"

#include <string>

inline std::string InstallerText(const std::string& key, bool expandNewlines = false)
{
    return ResourceLoader::GetInstance().GetString("Installer", key, expandNewlines);
}

#pragma once
// The installer's texts: section "Installer" of its language package.

#include "desktop/foundation/ResourceLoader.h"

#include <string>

inline std::string InstallerText(const std::string& key, bool expandNewlines = false)
{
    return ResourceLoader::GetInstance().GetString("Installer", key, expandNewlines);
}

// A text of the install script in the installer's language: the package's words for it where it has them
// (section "ScriptTexts", keyed by the script's own words), else the text as the script writes it.
inline std::string ScriptText(const std::string& text)
{
    const std::string own = ResourceLoader::GetInstance().GetString("ScriptTexts", text);
    return own == ResourceLoader::kNotFound ? text : own;
}

// The text with value in place of its "%s".
inline std::string FormatText(std::string text, const std::string& value)
{
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

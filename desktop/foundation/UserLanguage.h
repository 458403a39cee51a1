#pragma once
// The language the user asked for, as the desktop and the setup program both read it: from the locale
// name in the environment, which need not be a locale this machine has.

#include <functional>
#include <string>

// The locale name the user asked for: the first entry of LANGUAGE, else LC_ALL, LC_MESSAGES, LANG;
// empty when none is set.
std::string UserLocaleName(const std::function<const char*(const char*)>& getenv);

// Whether a locale name asks for Chinese: it names China, or is a Simplified-Chinese locale. Every
// other name (C, C.UTF-8, none) asks for English.
bool IsChineseLocale(const std::string& locale_name);

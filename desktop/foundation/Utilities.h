#pragma once
// Small helpers that the desktop's windows and foundation share: folders, text conversions, the saved
// password's legacy scrambler, Base64, process and timer helpers. Folders are joined with '/'.

#include <cstdint>
#include <string>

class QObject;

// The program folder without a trailing separator; empty when it cannot be read.
std::string GetAppDirectory();
// The program folder with a trailing separator.
std::string GetModulePath();
// The per-user data folder (the service's: "<documents>/Orvantel"); empty when no home is known. Not
// created here.
std::string GetDataDirectory();
// Creates the folder and every missing parent, private to the user. True when the folder exists.
bool CreateDirectoryTree(const std::string& path);

// Texts are UTF-8 throughout; these keep their callers and pass valid UTF-8 through.
std::string Utf8ToAnsi(const std::string& text);
std::string AnsiToUtf8(const std::string& text);
std::string IntToString(int32_t value);
// Byte limits the platform counts in its own code page (GB18030): the text's size there, and the
// longest start of the text (whole characters) that fits in max bytes there.
size_t PlatformByteCount(const std::string& text);
std::string CutToPlatformBytes(const std::string& text, size_t max);
bool IsMobileNumber(const std::string& text);  // 11 characters, the first "1"

// The service's scrambler, with the same key setting: out[i] = (key[i mod 45] XOR in[i]) + (i mod 45).
// out holds n + 1 bytes and ends with a NUL. Returns n.
int32_t ScrambleText(const char* in, int32_t n, char* out);
int32_t UnscrambleText(const char* in, int32_t n, char* out);

// Standard Base64 into out (room for 3 bytes per 4 characters and a NUL); length 0 takes text up to its
// NUL. Returns the byte count.
int32_t Base64Decode(char* out, const char* text, int32_t length);
int32_t Base64CharValue(char c);  // 0 to 63, -1 outside the alphabet

// A password saved by earlier versions: the Base64 text of the scrambled bytes, read up to the first NUL.
std::string DecodeLegacySavedPassword(const std::string& text);

// Sends every process of this user whose program file name equals name (letter case aside) the
// termination signal. True when at least one was signalled.
bool KillProcessByName(const std::string& name);

// Kills the object's timer when the id is above 0 and the object is set; the id becomes -1.
void KillTimerSafely(QObject* object, int& timerId);

void BusyWaitMilliseconds(int32_t count);
int32_t GetLocalHms(int32_t& hour, int32_t& minute, int32_t& second);  // 0
int32_t RingDistance399(int32_t a, int32_t b);                       // b - a, plus 399 when negative
int32_t ReturnMinusOne();

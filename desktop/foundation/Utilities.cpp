/*
 * Small helpers that share no state: folder paths, text encodings and byte limits, decoding of
 * saved passwords, ending processes by name, timers and clock arithmetic. Many only pass the call
 * on to the platform and service libraries. A few build on each other: GetModulePath extends
 * GetAppDirectory, CutToPlatformBytes measures in the same encoding as PlatformByteCount, and
 * DecodeLegacySavedPassword chains Base64Decode and UnscrambleText.
 */
#include "desktop/foundation/Utilities.h"

#include "platform/folders.h"
#include "service/foundation/base64.h"
#include "service/foundation/code_page.h"
#include "service/foundation/folders.h"
#include "service/foundation/net_helpers.h"
#include "service/foundation/scrambler.h"
#include "platform/file_streams.h"

#include <QObject>
#include <QStringEncoder>

#include <cctype>
#include <chrono>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kMobileNumberLength = 11;
constexpr int32_t kRingLength = 399;

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The program file name of a process: the target of its exe link, else its command name.
std::string ProgramName(const std::string& proc_dir)
{
    char target[4096];
    // readlink writes no terminating NUL, so the path is built from the returned length.
    const ssize_t n = ::readlink((proc_dir + "/exe").c_str(), target, sizeof target - 1);
    if (n > 0) {
        const std::string path(target, static_cast<size_t>(n));
        // Without a slash rfind gives npos, and npos + 1 is 0, so the whole text is kept.
        return path.substr(path.rfind('/') + 1);
    }
    // Reached when the link cannot be read. Linux cuts the command name to 15 characters, so a
    // longer program name is not matched in full this way.
    platform::input_file comm(proc_dir + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

std::string GetAppDirectory() { return platform::program_dir(); }

// The result ends with a slash in every case, so a file name can be appended directly; an empty
// program folder gives "/".
std::string GetModulePath()
{
    std::string path = GetAppDirectory();
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string GetDataDirectory()
{
    // A failed lookup arrives as an exception and leaves as an empty string, which callers have to
    // check for.
    try {
        return quorvex::get_data_dir();
    } catch (const std::exception&) {
        return std::string();
    }
}

bool CreateDirectoryTree(const std::string& path)
{
    std::string folder = path;
    // One trailing slash is dropped, but "/" itself is kept; an empty path gives false.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return !folder.empty() && platform::create_directories(folder, platform::kPrivateDirMode);
}

std::string Utf8ToAnsi(const std::string& text) { return quorvex::utf8_to_ansi(text); }
std::string AnsiToUtf8(const std::string& text) { return quorvex::ansi_to_utf8(text); }
std::string IntToString(int32_t value) { return quorvex::int_to_text(value); }

// Counts the bytes the text takes in GB18030, where an ASCII character needs one and a common
// Chinese character two, rather than its UTF-8 length.
size_t PlatformByteCount(const std::string& text)
{
    QStringEncoder encoder("GB18030");
    const QByteArray bytes = encoder.encode(QString::fromStdString(text));
    return static_cast<size_t>(bytes.size());
}

std::string CutToPlatformBytes(const std::string& text, size_t max)
{
    if (PlatformByteCount(text) <= max) return text;
    const QString whole = QString::fromStdString(text);
    QStringEncoder encoder("GB18030");
    size_t used = 0;
    qsizetype end = 0;
    while (end < whole.size()) {
        // A character outside the basic plane is two UTF-16 units; it is kept or cut whole.
        const qsizetype length = whole.at(end).isHighSurrogate() && end + 1 < whole.size() ? 2 : 1;
        const QByteArray piece = encoder.encode(whole.mid(end, length));
        const size_t bytes = static_cast<size_t>(piece.size());
        // Stops before the character that would pass the limit. With max 4, one ASCII letter and
        // two Chinese characters of two bytes count 1, 3 and then 5, so the letter and the first
        // Chinese character are kept.
        if (used + bytes > max) break;
        used += bytes;
        end += length;
    }
    return whole.left(end).toStdString();
}

bool IsMobileNumber(const std::string& text) { return text.size() == kMobileNumberLength && text[0] == '1'; }

int32_t ScrambleText(const char* in, int32_t n, char* out) { return quorvex::scramble_bytes(in, n, out); }
int32_t UnscrambleText(const char* in, int32_t n, char* out) { return quorvex::unscramble_bytes(in, n, out); }

int32_t Base64Decode(char* out, const char* text, int32_t length) { return quorvex::base64_decode(out, text, length); }

// Gives the six-bit value of a character in the standard Base64 alphabet; the padding sign "="
// gives -1 like any other character outside it.
int32_t Base64CharValue(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::string DecodeLegacySavedPassword(const std::string& text)
{
    if (text.empty()) return std::string();
    // Four Base64 characters carry three bytes: a text of 8 yields up to 6, and the buffer has 7.
    std::vector<char> scrambled(text.size() * 3 / 4 + 1);
    const int32_t n = Base64Decode(scrambled.data(), text.c_str(), static_cast<int32_t>(text.size()));
    // The vector starts zeroed and is one byte longer than the data, so the string built from it
    // below ends even when the unscrambled bytes hold no NUL.
    std::vector<char> plain(static_cast<size_t>(n) + 1);
    UnscrambleText(scrambled.data(), n, plain.data());
    return std::string(plain.data());  // up to the first NUL
}

// Compares whole program names without regard to ASCII case and sends SIGTERM to every match.
// SIGTERM is a request a process may handle or ignore, so true means that at least one signal was
// sent, not that a process has ended.
bool KillProcessByName(const std::string& name)
{
    DIR* proc = ::opendir("/proc");
    if (!proc) return false;
    const std::string wanted = Lower(name);
    const uid_t self_uid = ::getuid();
    const pid_t self = ::getpid();
    bool ended = false;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // /proc also holds entries that are no processes, such as "meminfo"; only names that are
        // numbers throughout pass. Skipping the own pid keeps a program from ending itself when it
        // looks for its own name.
        if (*end != '\0' || pid <= 0 || pid == self) continue;
        const std::string dir = std::string("/proc/") + entry->d_name;
        struct stat st;
        if (::stat(dir.c_str(), &st) != 0 || st.st_uid != self_uid) continue;  // only our own processes
        if (Lower(ProgramName(dir)) != wanted) continue;
        if (::kill(static_cast<pid_t>(pid), SIGTERM) == 0) ended = true;
    }
    ::closedir(proc);
    return ended;
}

// Resetting the id to -1 makes a second call harmless. Qt requires killTimer to be called on the
// thread the object lives in.
void KillTimerSafely(QObject* object, int& timerId)
{
    if (timerId > 0 && object) object->killTimer(timerId);
    timerId = -1;
}

// Spins without sleeping and so keeps a processor core busy for at least count milliseconds. A
// count of zero or less returns at once, and the steady clock keeps changes of the system time out
// of it.
void BusyWaitMilliseconds(int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1)) {
        }
    }
}

int32_t GetLocalHms(int32_t& hour, int32_t& minute, int32_t& second)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own structure, whereas localtime shares one buffer between
    // threads.
    localtime_r(&now, &local);
    hour = local.tm_hour;
    minute = local.tm_min;
    second = local.tm_sec;
    return 0;
}

// Steps forward from a to b on a ring of 399 positions: from 10 to 25 is 15, and from 390 to 5 is
// -385 + 399 = 14. The length is added at most once, so both positions must lie in 0 to 398 for
// the result to do so.
int32_t RingDistance399(int32_t a, int32_t b)
{
    const int32_t distance = b - a;
    return distance < 0 ? distance + kRingLength : distance;
}

int32_t ReturnMinusOne() { return -1; }

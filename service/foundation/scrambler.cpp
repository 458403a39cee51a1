/*
 * Scrambles and unscrambles bytes with a repeating 45-character key, and wraps the result in
 * Base64 for text. The key is loaded on the first call to scrambler_key and kept for the life of
 * the process, so a changed key file takes effect only after a restart. Whatever goes wrong with
 * the file, loading ends in the built-in key, never in an error for the caller. Both directions
 * must use the same key, or the text does not come back.
 */
#include "service/foundation/scrambler.h"

#include "service/foundation/Logging.h"
#include "service/foundation/base64.h"
#include "service/foundation/folders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvex {
namespace {

const char* const kDefaultKey = "q7m#x2v!k9p$w4z%c8n&r1t*y5b(h3j)f6d+g0s-l=e?u";
const char* const kKeyFileName = "/scrambler.key";
constexpr size_t kMaxKeyFileSize = 4096;

bool is_valid_key(const std::string& key)
{
    // The byte loops index the key up to position 44 without checking its size, so the exact
    // length matters.
    if (key.size() != kScramblerKeyLength) return false;
    for (char c : key)
        if (c < '!' || c > '~') return false;
    return true;
}

// The file's first line, when it is a regular file that only its owner may use.
bool read_private_key_file(const std::string& path, std::string& line)
{
    // With O_NOFOLLOW a symbolic link as the last part of the path fails to open, which is logged
    // and leads to the built-in key.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) LOG_WARN << "scrambler key file " << path << " cannot be read; the built-in key is used";
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        LOG_WARN << "scrambler key file " << path << " is open to other users; the built-in key is used";
        return false;
    }
    char buffer[kMaxKeyFileSize];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n < 0) return false;
    line.assign(buffer, static_cast<size_t>(n));
    // Cuts at either line-end character, so a file with CRLF endings gives the same key; without a
    // line end the whole text is kept.
    line = line.substr(0, line.find_first_of("\r\n"));
    return true;
}

}  // namespace

std::string load_scrambler_key(const std::string& path)
{
    std::string key;
    if (!read_private_key_file(path, key)) return kDefaultKey;
    if (!is_valid_key(key)) {
        LOG_WARN << "scrambler key file " << path << " holds no key of 45 printable characters; the built-in key is used";
        return kDefaultKey;
    }
    return key;
}

const std::string& scrambler_key()
{
    static const std::string key = load_scrambler_key(get_config_dir() + kKeyFileName);
    return key;
}

int scramble_bytes(const char* in, int n, char* out)
{
    const std::string& key = scrambler_key();
    for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i) % kScramblerKeyLength;
        // With key byte 0x41, input 0x61 and k = 2, the XOR gives 0x20 and the sum 0x22. At i =
        // 45, k is 0 again.
        out[i] = static_cast<char>(static_cast<unsigned char>((key[k] ^ in[i]) + k));
    }
    // out needs room for n + 1 bytes; with n of 0 or less only out[0] is written.
    out[n > 0 ? n : 0] = '\0';
    return n;
}

int unscramble_bytes(const char* in, int n, char* out)
{
    const std::string& key = scrambler_key();
    for (int i = 0; i < n; ++i) {
        const size_t k = static_cast<size_t>(i) % kScramblerKeyLength;
        // Undoes the steps in reverse, subtraction first: 0x22 - 2 is 0x20, and XOR 0x41 gives
        // 0x61. The cast wraps a negative difference, so 0x01 - 2 becomes 0xFF.
        out[i] = static_cast<char>(static_cast<unsigned char>(in[i] - k) ^ static_cast<unsigned char>(key[k]));
    }
    out[n > 0 ? n : 0] = '\0';
    return n;
}

std::string scramble_and_base64(const std::string& text)
{
    if (text.empty()) return "";
    const int n = static_cast<int>(text.size());
    std::vector<char> scrambled(text.size() + 1);
    // The length travels separately from here on, because a scrambled byte may itself be zero.
    scramble_bytes(text.data(), n, scrambled.data());
    // Four characters for each started group of three bytes, and one to spare: 4 bytes of text
    // give 4 * 2 + 1 = 9.
    std::vector<char> encoded(4 * ((text.size() + 2) / 3) + 1);
    return std::string(encoded.data(), static_cast<size_t>(base64_encode(encoded.data(), scrambled.data(), n)));
}

}  // namespace quorvex

#include "standins/voice_engine/sound_card/sound_library_notes.h"

#include "platform/files.h"
#include "platform/jack_metadata.h"
#include "service/foundation/Logging.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZER_BUILD
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ADDRESS_SANITIZER_BUILD)
#define ADDRESS_SANITIZER_BUILD
#endif
#ifdef ADDRESS_SANITIZER_BUILD
#include <sanitizer/lsan_interface.h>
#endif

namespace webrtc::voe {
namespace {

constexpr const char* kNotePrefix = "sound library: ";

// Each line of `text` as a note of its own, after `source`: a library's note may hold several lines
// or end in one, and every line of the log must say where it came from.
void log_lines(const std::string& source, const std::string& text)
{
    size_t start = 0;
    for (size_t end; start < text.size(); start = end + 1) {
        end = std::min(text.find('\n', start), text.size());
        if (end > start) LOG_INFO << kNotePrefix << source << text.substr(start, end - start);
    }
}

void log_alsa_note(const char* file, int line, const char* function, int, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log_lines("ALSA " + std::string(file) + ":" + std::to_string(line) + " " + function + ": ", text);
}

// Standard error goes into a scratch file while the libraries look for cards (JACK has no other way
// to be quiet); what they wrote then goes to the log. Neither the scratch file nor the saved standard
// error is left open in a program started meanwhile.
class stderr_to_log {
public:
    stderr_to_log()
        : scratch_(platform::open_scratch_file()), saved_(scratch_ >= 0 ? ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1)
    {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(scratch_, STDERR_FILENO);
    }
    ~stderr_to_log()
    {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            std::string text;
            if (::lseek(scratch_, 0, SEEK_SET) == 0 && platform::read_all(scratch_, text) == 0) log_lines("", text);
        }
        if (scratch_ >= 0) ::close(scratch_);
    }
    stderr_to_log(const stderr_to_log&) = delete;
    stderr_to_log& operator=(const stderr_to_log&) = delete;

private:
    int scratch_;
    int saved_;
};

// The start's probe of ALSA's devices loads their plugins, and with them libraries (ALSA's A52 plugin
// brings in libavcodec's) that allocate as they load and are unloaded again at the end: what they
// allocated is theirs, not a leak of ours, in the sanitizer builds.
#ifdef ADDRESS_SANITIZER_BUILD
using their_allocations = __lsan::ScopedDisabler;
#else
struct their_allocations {};
#endif

// Two players may start at once; standard error is the whole process's.
std::mutex& starting()
{
    static std::mutex m;
    return m;
}

// PortAudio's start under JACK's metadata lock; the caller holds `starting()`.
int start_locked(std::string& unguarded)
{
    const platform::jack_metadata_lock one_start_at_a_time;
    unguarded = one_start_at_a_time.unguarded();
    [[maybe_unused]] const their_allocations probe{};
    return Pa_Initialize();
}

}  // namespace

int initialize_portaudio(std::string& unguarded)
{
    const std::lock_guard<std::mutex> lock(starting());
    return start_locked(unguarded);
}

int initialize_portaudio_into_log()
{
    const std::lock_guard<std::mutex> lock(starting());
    snd_lib_error_set_handler(log_alsa_note);
    std::string unguarded;
    int started;
    {
        const stderr_to_log quiet;
        started = start_locked(unguarded);
    }
    if (!unguarded.empty()) LOG_WARN << "PortAudio starts without the JACK metadata lock: " << unguarded;
    return started;
}

void terminate_portaudio()
{
    const std::lock_guard<std::mutex> lock(starting());
    Pa_Terminate();
}

}  // namespace webrtc::voe

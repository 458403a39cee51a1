// The JACK client library's open, as PortAudio's start calls it, decided here first. The library
// waits without a bound on whatever listens at the server's socket name, and opens its metadata
// database in /dev/shm even when no server runs: a socket or a folder another user put there would
// hang the sound start or receive the user's database. So the library is reached only for a server of
// the user's own that answers a client's first request within a second (a stopped server takes the
// connection and never answers), with the database folder absent or the user's own; otherwise the open
// fails as the library's does with no server, and PortAudio goes on without JACK.
//
// Programs that start PortAudio link this through the jack_client_guard target, which exports the
// symbol from the executable so that it comes before libjack's in the lookup.

#include "platform/jack_metadata.h"

#include <dlfcn.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kSharedMemory = "/dev/shm";
constexpr const char* kDefaultServer = "default";

using open_function = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);

// The server the library would connect to, as it picks it.
std::string server_name(jack_options_t options, const char* named)
{
    if ((options & JackServerName) && named) return named;
    const char* chosen = std::getenv("JACK_DEFAULT_SERVER");
    return chosen && *chosen ? chosen : kDefaultServer;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) jack_client_t* jack_client_open(const char* client_name,
                                                                                  jack_options_t options,
                                                                                  jack_status_t* status, ...)
{
    const char* named = nullptr;
    if (options & JackServerName) {
        va_list rest;
        va_start(rest, status);
        named = va_arg(rest, const char*);
        va_end(rest);
    }
    const auto real = reinterpret_cast<open_function>(::dlsym(RTLD_NEXT, "jack_client_open"));
    std::string why;
    if (real && platform::own_jack_server_answers(kSharedMemory, server_name(options, named), &why) &&
        platform::jack_database_is_private(kSharedMemory))
        return real(client_name, options, status, named);
    // Where libjack would have said it could not connect (PortAudio's start puts it in the log).
    if (!why.empty()) std::fprintf(stderr, "JACK is not used: %s\n", why.c_str());
    if (status) *status = static_cast<jack_status_t>(JackFailure | JackServerFailed);
    return nullptr;
}

#pragma once
#include <string>

namespace platform {

// PortAudio's start opens the JACK client library's metadata database (jack_db-<uid> in /dev/shm) even
// when no JACK server runs. A program killed inside that open leaves the database's lock held, and
// every later start of PortAudio by the user then waits for ever. Called before each start: with no
// JACK server of the user running nothing uses the database, so it is removed.
void remove_unused_jack_metadata(const std::string& shared_memory = "/dev/shm");

}  // namespace platform

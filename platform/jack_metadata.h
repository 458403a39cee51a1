#pragma once
#include <string>

namespace platform {

// PortAudio's start opens the JACK client library's metadata database (jack_db-<uid> in /dev/shm) even
// when no JACK server runs. A program killed inside that open leaves the database's lock held, and
// every later start of PortAudio by the user would wait for ever. Held around each start: the user's
// starts open the database one at a time, each after removing it when no JACK server of the user runs
// (nothing uses it then). Removing it while another start has it half made would hang that one.
class jack_metadata_lock {
public:
    explicit jack_metadata_lock(const std::string& shared_memory = "/dev/shm");
    ~jack_metadata_lock();
    jack_metadata_lock(const jack_metadata_lock&) = delete;
    jack_metadata_lock& operator=(const jack_metadata_lock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace platform

#pragma once
#include <chrono>
#include <string>

namespace platform {

// PortAudio's start opens the JACK client library's metadata database (jack_db-<uid> in /dev/shm) even
// when no JACK server runs. A program killed inside that open leaves the database's lock held, and
// every later start of PortAudio by the user would wait for ever. Held around each start: a start that
// finds no other start under way removes the database when no JACK server of the user runs (nothing
// uses it then), and then opens it beside any later starts, which share the lock. Removing it while
// another start has it half made would hang that one: no start clears it while another holds the lock.
//
// The lock file lies beside the database, in a folder every user can write: another user may have put
// a file there first. Only a regular file of the user's is used, and each wait is at most kLongestWait:
// a start that waited that long for other starts goes on beside them without clearing the database, and
// one whose lock file is unusable goes on unguarded. unguarded() then says why, for the caller's log.
class jack_metadata_lock {
public:
    static constexpr std::chrono::seconds kLongestWait{5};

    explicit jack_metadata_lock(const std::string& shared_memory = "/dev/shm");
    ~jack_metadata_lock();
    jack_metadata_lock(const jack_metadata_lock&) = delete;
    jack_metadata_lock& operator=(const jack_metadata_lock&) = delete;

    // Why the start goes on without clearing the database first; empty when it could.
    const std::string& unguarded() const { return unguarded_; }

private:
    int fd_ = -1;
    std::string unguarded_;
};

// How long the user's JACK server has to answer a client's first request.
constexpr std::chrono::seconds kJackServerAnswerWithin{1};

// Whether the JACK server of that name is the user's own and answers: its socket (jack_<server>_<uid>_0)
// is the user's, and the request the client library sends first on a new connection is answered within
// kJackServerAnswerWithin. A stopped server, or anything else listening at that name, takes the
// connection and never answers: the library would wait for it without a bound. When something is at
// that name and the answer is no, `why` says why.
bool own_jack_server_answers(const std::string& shared_memory, const std::string& server, std::string* why = nullptr);

// Whether the client library's metadata database (jack_db-<uid>) may be opened: absent, or a folder of
// the user's that no other user can write.
bool jack_database_is_private(const std::string& shared_memory);

}  // namespace platform

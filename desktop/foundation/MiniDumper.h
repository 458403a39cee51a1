#pragma once
// The desktop's crash report, on the code the service uses: on a fatal signal a report goes into "dump"
// under the data folder (private to the user) and one line saying where it went, or why there is none,
// is appended to "dump.log" in the same folder ("Error.log" in the data folder when the dump folder
// cannot be made).

#include <string>

class MiniDumper {
public:
    static constexpr const char* kDefaultApplicationName = "Orvantel_GUI";

    // Installs the handlers for every thread of the process; call once at start, before other threads.
    explicit MiniDumper(const std::string& applicationName = kDefaultApplicationName);
    MiniDumper(const MiniDumper&) = delete;
    MiniDumper& operator=(const MiniDumper&) = delete;

    bool Installed() const { return installed_; }

private:
    bool installed_ = false;
};

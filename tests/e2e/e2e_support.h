#pragma once
// What the process tests share: a data folder and runtime dir of their own for each service, and
// the service's log read back from its file.

#include "standins/corvane/control.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// How long a test waits for a process to show what it looks for: long enough for a loaded machine;
// a passing test never waits it out.
constexpr std::chrono::milliseconds kProcessWait = 15s;

// A fresh folder with documents/ (the data folder's parent) and run/ (the runtime dir).
class sandbox {
public:
    explicit sandbox(const std::string& name)
        : root_(std::filesystem::temp_directory_path() / ("orvantel_e2e_" + name + "_" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "run");
    }
    ~sandbox() { std::filesystem::remove_all(root_); }

    const std::filesystem::path& root() const { return root_; }

    std::vector<std::string> env() const
    {
        return {"ORVANTEL_COMMON_DOCUMENTS=" + (root_ / "documents").string(), "XDG_RUNTIME_DIR=" + (root_ / "run").string()};
    }

    // Everything the services of this sandbox have logged so far.
    std::string log() const
    {
        std::string all;
        const auto dir = root_ / "documents" / "Orvantel" / "log";
        if (!std::filesystem::exists(dir)) return all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path());
            std::ostringstream text;
            text << in.rdbuf();
            all += text.str();
        }
        return all;
    }

    bool wait_for_log(const std::string& text, std::chrono::milliseconds limit = kProcessWait) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

private:
    std::filesystem::path root_;
};

}  // namespace e2e

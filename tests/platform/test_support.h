#pragma once
// Scratch folders and environment variables that tests set for themselves and put back afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <unistd.h>

namespace test_support {

// The folder that holds every scratch folder of this test program and of the death-test children it
// starts. A child ends with _exit, which skips every clean-up, so the program that made the folder
// removes it, and all the children made in it, when it exits.
class scratch_root {
public:
    static constexpr const char* kVariable = "ORVANTEL_TEST_SCRATCH";

    static const std::string& path()
    {
        static const scratch_root root;
        return root.path_;
    }

private:
    scratch_root()
    {
        if (const char* inherited = std::getenv(kVariable)) {
            path_ = inherited;
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "orvantel_test_XXXXXX").string();
        if (!::mkdtemp(&pattern[0])) return;
        path_ = pattern;
        owner_ = ::getpid();
        ::setenv(kVariable, path_.c_str(), 1);
    }
    ~scratch_root()
    {
        if (owner_ != ::getpid()) return;  // a forked child leaves it to its parent
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    std::string path_;
    pid_t owner_ = 0;
};

// Made when the program starts, before any death test starts a child, so that every child inherits it.
inline const std::string& scratch_root_at_start = scratch_root::path();

class temp_dir {
public:
    temp_dir()
    {
        std::string pattern = scratch_root::path() + "/dir_XXXXXX";
        path_ = ::mkdtemp(&pattern[0]) ? pattern : "";
    }
    ~temp_dir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Sets (or, with a null value, removes) a variable for the life of the object.
class scoped_env {
public:
    scoped_env(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    ~scoped_env() { set(old_ ? old_->c_str() : nullptr); }
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;

private:
    void set(const char* value)
    {
        if (value)
            ::setenv(name_.c_str(), value, 1);
        else
            ::unsetenv(name_.c_str());
    }

    std::string name_;
    std::optional<std::string> old_;
};

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace test_support

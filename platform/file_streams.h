#pragma once
// Standard streams on files opened close-on-exec (std::ifstream and std::ofstream are not): a program
// started meanwhile by any thread must not keep a file of ours open.

#include <ext/stdio_filebuf.h>

#include <istream>
#include <ostream>
#include <string>

namespace platform {

// Reads the file, as std::ifstream in binary mode; failed at once when it cannot be opened.
class input_file : public std::istream {
public:
    explicit input_file(const std::string& path);

private:
    __gnu_cxx::stdio_filebuf<char> buffer_;
};

// Writes the file, made (with 0666 less the umask) when missing, as std::ofstream in binary mode:
// from its start, or at its end.
class output_file : public std::ostream {
public:
    enum mode { replace, append };
    explicit output_file(const std::string& path, mode how = replace);

private:
    __gnu_cxx::stdio_filebuf<char> buffer_;
};

}  // namespace platform

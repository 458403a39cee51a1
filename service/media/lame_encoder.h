#pragma once
// Our thin layer over the MP3 encoder library, loaded at run time: the three calls the recording
// converter makes (init with the MP3 path, encode blocks of 16-bit mono PCM at 8 kHz, close), each
// reporting failure, so that a recording is never given up for an MP3 that was not written.

#include "service/foundation/lame_library.h"

#include <cstdio>
#include <memory>
#include <string>

namespace quorvex {

// The encoder library's entry points; empty when the library or one of them is missing.
struct lame_library;
std::shared_ptr<const lame_library> load_lame_library(const char* file_name = kLameLibraryName);

class ex_lame {
public:
    explicit ex_lame(std::shared_ptr<const lame_library> library);
    ~ex_lame();
    ex_lame(const ex_lame&) = delete;
    ex_lame& operator=(const ex_lame&) = delete;

    // 0 when the MP3 file was created and the encoder set up; -1 otherwise.
    int ex_lame_init(const std::string& mp3_path);
    // Encodes the bytes (little-endian 16-bit samples; an odd byte waits for the next block) and
    // writes what the encoder gives; false when the encoder or the write failed.
    bool ex_lame_encode(const char* bytes, size_t count);
    // Flushes and closes the file; false when anything failed since init (the file is then incomplete).
    bool ex_lame_close();

private:
    bool write(const unsigned char* data, int length);

    std::shared_ptr<const lame_library> library_;
    void* flags_ = nullptr;  // the encoder's state
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    bool has_carry_ = false;
    unsigned char carry_ = 0;
};

}  // namespace quorvex

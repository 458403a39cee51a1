#pragma once
// The media code's call-quality log file, one for the process, built empty before main. Opening and
// writing it belong to the media code; at exit the file is closed when one is open.

#include <cstdio>
#include <mutex>
#include <string>

namespace quorvex {

struct CRtcpLogFile {
    static constexpr int kInitialLevel = 5;

    CRtcpLogFile() = default;
    ~CRtcpLogFile();
    CRtcpLogFile(const CRtcpLogFile&) = delete;
    CRtcpLogFile& operator=(const CRtcpLogFile&) = delete;

    std::FILE* file = nullptr;
    std::string folder_name;
    std::string file_name;
    std::mutex lock;
    int level = kInitialLevel;
    int counter = 0;
};

}  // namespace quorvex

#pragma once
// The threads this process has now.

#include <cstddef>
#include <filesystem>

inline size_t thread_count()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

#pragma once
// An HTTP GET that never blocks for long: the request itself gives up at the time-out, so
// nothing is left running once the call returns. The desktop uses the same function.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvex {

// Callers make small requests (dial checks, speech results, switches): a longer answer is refused.
constexpr size_t kHttpGetMaxBody = 1024 * 1024;

// 0 when the request finished within the time-out, body then holding what it read (the empty
// text when the request failed or its answer ran past kHttpGetMaxBody); -1 when the time-out passed first, body then empty. A time-out
// of 0 or less has always passed. Once stop (when given) is set, the request ends within about a
// second and reads as failed.
int32_t http_get(const std::string& url, std::string& body, int32_t timeout_ms,
                 const std::atomic<bool>* stop = nullptr);

// The text as one URL query value: everything but letters, digits and "-._~" percent-encoded.
std::string url_escape(const std::string& text);

}  // namespace quorvex

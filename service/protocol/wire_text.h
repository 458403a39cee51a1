#pragma once
// Texts are UTF-8 inside the service and GB18030 on the platform's wire. This is the one place
// that converts between the two; pure ASCII passes through untouched.

#include <cstddef>
#include <string>

namespace quorvex::wire {

bool is_ascii(const char* data, size_t size);

// UTF-8 -> GB18030. Bytes that are not valid UTF-8 become '?'.
std::string to_wire(const std::string& text);

// GB18030 -> UTF-8. Bytes that are not valid GB18030 become '?'.
std::string from_wire(const char* data, size_t size);

}  // namespace quorvex::wire

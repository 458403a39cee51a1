// Any bytes as the dial-check service's answer: the code read from it is empty or a decimal integer.

#include "fuzz/check.h"
#include "service/actions/dial_pstn.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string code = quorvex::dial_check_code(std::string(reinterpret_cast<const char*>(data), size));
    if (!code.empty()) {
        char* end = nullptr;
        std::strtol(code.c_str(), &end, 10);
        fuzz_check(*end == '\0', "a code is a decimal integer");
    }
    return 0;
}

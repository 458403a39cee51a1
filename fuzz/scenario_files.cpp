// Any bytes as a scenario file of the simulated platform: it reads or is refused with a reason,
// and never throws.

#include "fuzz/check.h"
#include "tools/platform_sim/scenario.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform_sim::platform_config config;
    std::string error;
    if (!platform_sim::parse_scenario(text, config, error))
        fuzz_check(!error.empty(), "a refused scenario says why");
    return 0;
}

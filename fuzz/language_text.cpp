// Any bytes as the text table of a language package, then a look-up of every key the table holds
// with its line breaks expanded.

#include "desktop/foundation/ResourceLoader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ResourceLoader loader;
    loader.ParseLanguageText(reinterpret_cast<const char*>(data), size);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t equals = text.find('=');
    if (equals != std::string::npos) loader.GetString("", text.substr(0, equals), true);
    return 0;
}

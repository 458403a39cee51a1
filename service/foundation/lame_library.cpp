#include "service/foundation/lame_library.h"

#include <dlfcn.h>

namespace quorvex {
namespace {

constexpr const char* kLibraryName = "libmp3lame.so.0";

void* library()
{
    static void* const handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

}  // namespace

void* lame_symbol(const char* name)
{
    void* const handle = library();
    return handle == nullptr ? nullptr : ::dlsym(handle, name);
}

}  // namespace quorvex

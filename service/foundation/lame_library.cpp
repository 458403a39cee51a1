/*
 * Looks up functions in a shared library opened at run time, trying each file name once and giving
 * null for whatever is missing.
 */
#include "service/foundation/lame_library.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

namespace quorvex {
namespace {

void* library(const char* file_name)
{
    static std::mutex lock;
    static std::map<std::string, void*> handles;  // a failed load is kept too: it is not tried again
    const std::lock_guard<std::mutex> hold(lock);
    const auto found = handles.find(file_name);
    if (found != handles.end()) return found->second;
    // Still under the lock, so that two threads asking first for the same file do not both load
    // it.
    void* const handle = ::dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
    handles.emplace(file_name, handle);
    return handle;
}

}  // namespace

void* lame_symbol(const char* name, const char* file_name)
{
    void* const handle = library(file_name);
    return handle == nullptr ? nullptr : ::dlsym(handle, name);
}

}  // namespace quorvex

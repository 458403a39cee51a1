// libcurl, loaded when a transfer first needs it. Linked at start, it brings its TLS, Kerberos and
// LDAP libraries into every service, whose idle agent never makes an HTTP request; these entry points
// stand in for libcurl's own and pass each call on to the library once it is loaded. Without the
// library a transfer fails as libcurl's own would without a network: no handle, an error code.

// These are the functions themselves, not the type-checking macros of the same names.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

void* library()
{
    static void* handle = nullptr;
    static std::once_flag once;
    std::call_once(once, [] { handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL); });
    return handle;
}

// The library's own entry point of that name, or nullptr.
template <class F>
F entry(const char* name)
{
    void* handle = library();
    return handle == nullptr ? nullptr : reinterpret_cast<F>(::dlsym(handle, name));
}

#define CURL_ENTRY(name) static const auto real = entry<decltype(&name)>(#name)

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags)
{
    CURL_ENTRY(curl_global_init);
    return real ? real(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init()
{
    CURL_ENTRY(curl_easy_init);
    return real ? real() : nullptr;
}

void curl_easy_cleanup(CURL* handle)
{
    CURL_ENTRY(curl_easy_cleanup);
    if (real && handle) real(handle);
}

CURLcode curl_easy_perform(CURL* handle)
{
    CURL_ENTRY(curl_easy_perform);
    return real ? real(handle) : CURLE_FAILED_INIT;
}

// The value's type follows from the option's number, as libcurl itself reads it.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    CURL_ENTRY(curl_easy_setopt);
    if (!real) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode result = CURLE_OK;
    if (option < CURLOPTTYPE_OBJECTPOINT) result = real(handle, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT) result = real(handle, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T) result = real(handle, option, va_arg(args, void (*)()));
    else if (option < CURLOPTTYPE_BLOB) result = real(handle, option, va_arg(args, curl_off_t));
    else result = real(handle, option, va_arg(args, void*));
    va_end(args);
    return result;
}

// Every information item is read through a pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
    CURL_ENTRY(curl_easy_getinfo);
    if (!real) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    const CURLcode result = real(handle, info, va_arg(args, void*));
    va_end(args);
    return result;
}

const char* curl_easy_strerror(CURLcode code)
{
    CURL_ENTRY(curl_easy_strerror);
    return real ? real(code) : "libcurl could not be loaded";
}

char* curl_easy_escape(CURL* handle, const char* text, int length)
{
    CURL_ENTRY(curl_easy_escape);
    return real ? real(handle, text, length) : nullptr;
}

void curl_free(void* p)
{
    CURL_ENTRY(curl_free);
    if (real && p) real(p);
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text)
{
    CURL_ENTRY(curl_slist_append);
    return real ? real(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list)
{
    CURL_ENTRY(curl_slist_free_all);
    if (real && list) real(list);
}

CURLU* curl_url()
{
    CURL_ENTRY(curl_url);
    return real ? real() : nullptr;
}

void curl_url_cleanup(CURLU* handle)
{
    CURL_ENTRY(curl_url_cleanup);
    if (real && handle) real(handle);
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart part, const char* content, unsigned int flags)
{
    CURL_ENTRY(curl_url_set);
    return real ? real(handle, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart part, char** content, unsigned int flags)
{
    CURL_ENTRY(curl_url_get);
    return real ? real(handle, part, content, flags) : CURLUE_OUT_OF_MEMORY;
}

}  // extern "C"

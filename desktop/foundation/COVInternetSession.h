#pragma once
// The settings the update's internet requests share (agent text, proxy), and a hook that hears how
// each request goes. Requests are libcurl handles that the session prepares.

#include <curl/curl.h>

#include <cstdint>
#include <string>

namespace tambra {

class COVInternetSession {
public:
    // Access types, as the owner names them.
    static constexpr uint32_t kPreconfig = 0;  // the proxy of the environment (http_proxy, ...)
    static constexpr uint32_t kDirect = 1;     // no proxy
    static constexpr uint32_t kProxy = 3;      // the proxy named here
    // Statuses handed to the hook: a request's head has gone out, a line of an answer's head has come
    // in (information: that text and its length).
    static constexpr uint32_t kRequestSent = 31;
    static constexpr uint32_t kResponseReceived = 41;

    using StatusCallback = int (*)(uintptr_t context, uint32_t status, const void* information, uint32_t length);

    COVInternetSession(const char* agent, uintptr_t context, uint32_t access_type, const char* proxy_name,
                       const char* proxy_bypass, uint32_t flags);
    virtual ~COVInternetSession() = default;

    // Calls statusCallback with the same values when it is set.
    virtual void OnStatusCallback(uintptr_t context, uint32_t status, const void* information, uint32_t length);

    // Gives a request the session's agent text and proxy and routes its progress to OnStatusCallback.
    void Prepare(CURL* request);

    StatusCallback statusCallback = nullptr;

private:
    static int on_debug(CURL*, curl_infotype type, char* data, size_t size, void* self);

    std::string agent_;
    uintptr_t context_;
    uint32_t access_type_;
    std::string proxy_name_;
    std::string proxy_bypass_;
};

}  // namespace tambra

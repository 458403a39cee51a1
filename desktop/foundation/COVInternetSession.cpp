/*
 * Holds one set of agent text and proxy choices and applies it to libcurl handles. Prepare puts
 * the settings on a handle and installs on_debug with this session as its data; during the
 * transfer libcurl calls on_debug, which passes header text on to OnStatusCallback. The session
 * must therefore stay alive while a prepared handle is in use.
 */
#include "desktop/foundation/COVInternetSession.h"

namespace tambra {

COVInternetSession::COVInternetSession(const char* agent, uintptr_t context, uint32_t access_type,
                                       const char* proxy_name, const char* proxy_bypass, uint32_t /*flags*/)
    : agent_(agent ? agent : ""),
      context_(context),
      access_type_(access_type),
      proxy_name_(proxy_name ? proxy_name : ""),
      proxy_bypass_(proxy_bypass ? proxy_bypass : "")
{
}

void COVInternetSession::OnStatusCallback(uintptr_t context, uint32_t status, const void* information,
                                          uint32_t length)
{
    if (statusCallback) statusCallback(context, status, information, length);
}

void COVInternetSession::Prepare(CURL* request)
{
    curl_easy_setopt(request, CURLOPT_USERAGENT, agent_.c_str());
    // kPreconfig enters neither branch, which leaves libcurl to its own lookup of the proxy
    // variables; the "*" for kDirect switches off even those.
    if (access_type_ == kDirect) {
        curl_easy_setopt(request, CURLOPT_NOPROXY, "*");
    } else if (access_type_ == kProxy) {
        curl_easy_setopt(request, CURLOPT_PROXY, proxy_name_.c_str());
        if (!proxy_bypass_.empty()) curl_easy_setopt(request, CURLOPT_NOPROXY, proxy_bypass_.c_str());
    }
    // The debug hook sees each head as it goes and comes; nothing is printed.
    curl_easy_setopt(request, CURLOPT_DEBUGFUNCTION, &COVInternetSession::on_debug);
    curl_easy_setopt(request, CURLOPT_DEBUGDATA, this);
    // libcurl calls the debug function only while verbose is on.
    curl_easy_setopt(request, CURLOPT_VERBOSE, 1L);
}

int COVInternetSession::on_debug(CURL*, curl_infotype type, char* data, size_t size, void* self)
{
    auto* session = static_cast<COVInternetSession*>(self);
    // The text is not NUL-terminated, so the hook has to go by its length.
    if (type == CURLINFO_HEADER_OUT) {
        session->OnStatusCallback(session->context_, kRequestSent, data, static_cast<uint32_t>(size));
    } else if (type == CURLINFO_HEADER_IN) {
        session->OnStatusCallback(session->context_, kResponseReceived, data, static_cast<uint32_t>(size));
    }
    return 0;
}

}  // namespace tambra

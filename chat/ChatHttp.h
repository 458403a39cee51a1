#pragma once
// The library's two HTTP routines (a text GET for the chat sign-in, a file download for received
// pictures) and the sign-in server's requests and replies.

#include <string>

namespace parlone {

struct HttpLimits {
    long timeoutMs = 5000;                 // every request ends by then
    size_t maxBytes = 4 * 1024 * 1024;     // a longer body is a failure
};

// The reply body; empty on any failure (no answer, an HTTP error status, too long, too slow).
std::string HttpGetString(const std::string& url, const HttpLimits& limits = {});

// True when the whole body reached the file. Only http(s) addresses on the allowed host are fetched.
bool DownloadUrlToFile(const std::string& url, const std::string& path, const std::string& allowedHost,
                       const HttpLimits& limits = {});

// The host of an http(s) address, lower case; empty for anything else.
std::string UrlHost(const std::string& url);

std::string RequestAgentInfo(const std::string& base, const std::string& agentNumber);
std::string RequestImSignature(const std::string& base, const std::string& identifier);
std::string ParseManagerId(const std::string& body);
std::string ParseImSignature(const std::string& body);

}  // namespace parlone

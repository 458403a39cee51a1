/*
 * Performs blocking GETs with libcurl, either into memory or into a file, and builds the sign-in
 * addresses and reads their JSON replies. Both routines fill a Sink and go through Fetch, which
 * sets the limits; Collect enforces the size while data arrives. Failures surface as an empty
 * string or false, without a reason.
 */
#include "chat/ChatHttp.h"

#include "platform/files.h"

#include <curl/curl.h>
#include <json/reader.h>

#include <cstdio>
#include <memory>

namespace parlone {
namespace {

// With a file set, the bytes go there and body stays empty; written counts both cases against
// maxBytes, which Fetch fills in.
struct Sink {
    std::string body;
    FILE* file = nullptr;
    size_t written = 0;
    size_t maxBytes = 0;
};

size_t Collect(char* data, size_t size, size_t count, void* user)
{
    Sink& sink = *static_cast<Sink*>(user);
    const size_t bytes = size * count;
    // The sum is tested before anything is stored. With the default limit of 4194304 bytes,
    // 4194000 already written and a chunk of 1000 gives 4195000, so the chunk is refused; filling
    // the limit exactly is accepted.
    if (sink.written + bytes > sink.maxBytes)
        return 0;  // ends the transfer as a failure
    sink.written += bytes;
    if (sink.file)
        return std::fwrite(data, 1, bytes, sink.file) == bytes ? bytes : 0;
    sink.body.append(data, bytes);
    return bytes;
}

bool Fetch(const std::string& url, const char* agent, Sink& sink, const HttpLimits& limits)
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return false;
    sink.maxBytes = limits.maxBytes;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, agent);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // A followed redirect could lead to another host after DownloadUrlToFile has compared the
    // first one.
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, limits.timeoutMs);
    // Keeps libcurl from using signals for timeouts, which matters because requests can run
    // outside the main thread.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    // Turns a status of 400 or above into a failure, so an error page is neither parsed as a reply
    // nor kept as a picture.
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
    return curl_easy_perform(curl.get()) == CURLE_OK;
}

// Percent-encodes a query value: "a b&c" becomes "a%20b%26c", so it cannot start another
// parameter. Returns empty when libcurl fails.
std::string Escaped(const std::string& value)
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    char* escaped = curl ? curl_easy_escape(curl.get(), value.data(), static_cast<int>(value.size())) : nullptr;
    if (!escaped)
        return {};
    std::string text = escaped;
    curl_free(escaped);
    return text;
}

std::string DataMember(const std::string& body, const char* member)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    std::string errors;
    // The object tests come before each lookup because jsoncpp rejects a member lookup by name on
    // an array or a plain value. A member holding a number, not a string, also yields empty.
    if (!reader->parse(body.data(), body.data() + body.size(), &document, &errors) || !document.isObject())
        return {};
    const Json::Value& data = document["data"];
    if (!data.isObject() || !data[member].isString())
        return {};
    return data[member].asString();
}

}  // namespace

std::string HttpGetString(const std::string& url, const HttpLimits& limits)
{
    Sink sink;
    std::printf("%s\n", url.c_str());
    std::fflush(stdout);
    if (!Fetch(url, "UrlTest", sink, limits))
        return {};
    return sink.body;
}

// The port is left out and the case folded: host Pics.Example on port 8080 gives "pics.example".
std::string UrlHost(const std::string& url)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    char* scheme = nullptr;
    char* host = nullptr;
    std::string result;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        (std::string(scheme) == "http" || std::string(scheme) == "https")) {
        result = host;
        for (char& c : result)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    curl_free(scheme);
    curl_free(host);
    return result;
}

bool DownloadUrlToFile(const std::string& url, const std::string& path, const std::string& allowedHost,
                       const HttpLimits& limits)
{
    const std::string host = UrlHost(url);
    // An exact comparison, so allowedHost must be lower case and without a port. It runs before
    // the file is opened, so a refused address leaves an existing file untouched.
    if (host.empty() || host != allowedHost)
        return false;
    Sink sink;
    sink.file = platform::open_stream(path, "wb");
    if (!sink.file)
        return false;
    const bool ok = Fetch(url, "loadimage", sink, limits);
    // Buffered bytes may reach the disk only at this point, so a failed close counts as a failed
    // download even when the transfer succeeded.
    const bool closed = std::fclose(sink.file) == 0;
    if (!(ok && closed))
        std::remove(path.c_str());  // no half picture is kept
    return ok && closed;
}

// Sends nothing; the result is the address to pass to HttpGetString, whose reply ParseManagerId
// reads.
std::string RequestAgentInfo(const std::string& base, const std::string& agentNumber)
{
    return base + "/login/info?agentno=" + Escaped(agentNumber);
}

std::string RequestImSignature(const std::string& base, const std::string& identifier)
{
    return base + "/login/imsig?imcccountid=" + Escaped(identifier);
}

std::string ParseManagerId(const std::string& body) { return DataMember(body, "managerid"); }
std::string ParseImSignature(const std::string& body) { return DataMember(body, "sig"); }

}  // namespace parlone

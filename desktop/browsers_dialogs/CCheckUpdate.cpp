/*
 * Asks the update server over HTTP or HTTPS whether a newer version exists and fills the caller's
 * UpdateCheckResult. CheckNewVersion posts a query, splits the answer into fields and compares
 * versions; only for a newer one does it make a second request, through GetWhatsNew, for the
 * notes. Both go through HttpPost, which blocks its thread until the transfer ends, fails or is
 * stopped through the cancel flag.
 */
#include "desktop/browsers_dialogs/CCheckUpdate.h"

#include "desktop/controls/DesktopTexts.h"
#include "desktop/foundation/DesktopLog.h"
#include "desktop/foundation/NetFunctions.h"
#include "desktop/foundation/Utilities.h"
#include "service/foundation/Spliter.h"
#include "service/foundation/file_version.h"
#include "service/foundation/http_get.h"
#include "service/foundation/net_helpers.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr uintptr_t kContext = 1;
constexpr long kHttpOk = 200;
constexpr long kConnectTimeoutSeconds = 10;
constexpr long kStallSeconds = 30;  // a server that sends nothing this long has gone
constexpr const char* kProductVersion = "ProductVersion";
constexpr const char* kFileVersion = "FileVersion";

struct curl_cleanup {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
template <class T>
using curl_ptr = std::unique_ptr<T, curl_cleanup>;

void init_curl_once()
{
    static std::once_flag once;
    // Concurrent first calls of HttpPost wait here for one initialisation, since curl_global_init
    // must not run in two threads at once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The state of one request, reached by curl's callbacks through the void pointer; it has to
// outlive curl_easy_perform.
struct transfer {
    std::string body;
    bool too_long = false;
    const CCheckUpdate::Cancel* cancel = nullptr;

    static size_t on_data(char* data, size_t size, size_t count, void* self)
    {
        auto* t = static_cast<transfer*>(self);
        const size_t n = size * count;
        // Checked before appending, so the body never grows past the limit; an answer of exactly
        // the limit still passes.
        if (t->body.size() + n > quorvex::kHttpGetMaxBody) {
            t->too_long = true;
            return 0;  // ends the transfer with an error
        }
        t->body.append(data, n);
        return n;
    }
    static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        const auto* t = static_cast<transfer*>(self);
        // Nonzero makes curl abort. It calls this about once a second even when no data arrives,
        // so a cancel also ends a stalled wait.
        return t->cancel != nullptr && t->cancel->load() ? 1 : 0;
    }
};

// A server's text in one log line: its line breaks written as escapes.
std::string one_line(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

// The value of the answer's field (counted from 1): the text between its first and second ":".
std::string field_value(const CSpliter& answer, size_t field)
{
    // Zero is refused first, or field - 1 would wrap round to a huge index.
    if (field == 0 || field > answer.children.size()) return std::string();
    const CSpliter& parts = answer.children[field - 1];
    return parts.children.size() >= 2 ? parts.children[1].value : std::string();
}

// The leading non-empty parts of a dotted version.
std::vector<std::string> counted_parts(const std::string& version)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = version.find('.', start);
        std::string part = version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // An empty part ends the list, so "1.2..5" and "1.2." both count as 1 and 2.
        if (part.empty()) break;
        parts.push_back(std::move(part));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

// The text's leading digits as a number (0 without any); too large a number stays at the largest.
long leading_number(const std::string& text)
{
    return std::strtol(text.c_str(), nullptr, 10);
}

std::string server_address(const std::string& host)
{
    return host.empty() ? std::string() : ConvertHostName2IP(host);
}

}  // namespace

std::string CCheckUpdate::GetVersionString(const std::string& module, const std::string& key)
{
    if (key != kProductVersion && key != kFileVersion) return std::string();
    std::string version = module.empty() ? std::string(ORVANTEL_FILE_VERSION) : quorvex::get_file_version(module);
    std::string out;
    for (const char c : version) {
        if (c == ' ') continue;
        out += c == ',' ? '.' : c;
    }
    return out;
}

// Sends one POST and returns kPosted only for a finished transfer with status 200; otherwise
// response is left as it was. kNoRequest means nothing was sent, kInternetError that the transfer
// failed, was cancelled, grew too long or got another status.
int32_t CCheckUpdate::HttpPost(const std::string& address, uint16_t port, const std::string& path,
                               const std::string& body, std::string& response, StatusCallback statusCallback,
                               const Cancel* cancel, bool https)
{
    if (address.empty()) return kNoRequest;
    init_curl_once();
    const curl_ptr<CURL> request(curl_easy_init());
    if (!request) return kNoRequest;
    CURL* c = request.get();

    tambra::COVInternetSession session(kAgent, kContext, tambra::COVInternetSession::kPreconfig, nullptr, nullptr, 0);
    session.statusCallback = statusCallback;
    session.Prepare(c);

    const char* scheme = https ? "https" : "http";
    const std::string url = std::string(scheme) + "://" + address + ":" + std::to_string(port) + "/" + path;
    curl_ptr<curl_slist> headers(curl_slist_append(nullptr, "Accept: */*"));
    curl_slist_append(headers.get(), "Content-Type:application/x-www-form-urlencoded");
    // An empty value removes the "Expect: 100-continue" header curl may add to a larger POST, and
    // with it the wait for the server's go-ahead.
    curl_slist_append(headers.get(), "Expect:");
    transfer t;
    t.cancel = cancel;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, scheme);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // The size comes before the copy: curl then copies exactly that many bytes instead of stopping
    // at the first zero byte.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // Less than 1 byte a second for 30 seconds ends the transfer; no total time is set here, so a
    // slow but steady one may go on.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &transfer::on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &transfer::on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    if (curl_easy_perform(c) != CURLE_OK) return kInternetError;
    // An error page is no answer of the update server.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status != kHttpOk) return kInternetError;
    response = std::move(t.body);
    return kPosted;
}

bool CCheckUpdate::CompareVersion(const std::string& serverVersion, const std::string& currentVersion)
{
    const std::vector<std::string> server = counted_parts(serverVersion);
    const std::vector<std::string> current = counted_parts(currentVersion);
    if (server.size() != current.size()) return server.size() > current.size();
    for (size_t i = 0; i < server.size(); ++i) {
        const long s = leading_number(server[i]), c = leading_number(current[i]);
        if (s != c) return s > c;
    }
    return false;
}

// Returns false only when the request fails, and then notes is unchanged. An empty answer, or one
// of kNotesLimit bytes or more, gives the built-in text instead and still returns true.
bool CCheckUpdate::GetWhatsNew(const std::string& host, std::string& notes, const Cancel* cancel, bool https)
{
    std::string text;
    if (HttpPost(server_address(host), kPort, kNotesPath, std::string(), text, nullptr, cancel, https) != kPosted)
        return false;
    WriteGuiLog("CCheckUpdate::GetWhatsNew strResult=" + one_line(text));
    const size_t bytes = PlatformByteCount(text);
    notes = !text.empty() && bytes < kNotesLimit
                ? text
                : CutToPlatformBytes(GetDesktopString("CCheckUpdate", "VERSIONINFO"),
                                     UpdateCheckResult::kWhatsNewBytes - 1);
    return true;
}

// After a failed request only status is set; packageName, resetRegistry and whatsNew keep what the
// caller had in them.
int32_t CCheckUpdate::CheckNewVersion(const std::string& host, const std::string& currentVersion,
                                      UpdateCheckResult* result, StatusCallback statusCallback, const Cancel* cancel,
                                      bool https)
{
    if (result == nullptr) return UpdateCheckResult::kFailed;
    const std::string current = currentVersion.empty() ? GetVersionString(std::string(), kProductVersion) : currentVersion;
    int32_t status = UpdateCheckResult::kFailed;
    std::string text;
    if (HttpPost(server_address(host), kPort, kQueryPath, kQueryBody, text, statusCallback, cancel, https) == kPosted) {
        WriteGuiLog("CCheckUpdate::CheckNewVersion strResult=" + one_line(text));
        // With current version 1.2, "v:1.3|f:1|x:0|p:setup|r:0" gives kNewerForced: field 1 is
        // newer and field 2 is not 0. Field 4 makes the package name "setup", and field 5 leaves
        // resetRegistry at 0.
        const CSpliter answer(text, "|", ":", "");
        result->packageName = CutToPlatformBytes(field_value(answer, 4), UpdateCheckResult::kPackageNameBytes - 1);
        const std::string newest = field_value(answer, 1);
        // An answer without a version stays kFailed although the request went through.
        if (!newest.empty()) {
            status = UpdateCheckResult::kNotNewer;
            if (CompareVersion(newest, current))
                status = leading_number(field_value(answer, 2)) != 0 ? UpdateCheckResult::kNewerForced
                                                                      : UpdateCheckResult::kNewerOptional;
        }
        result->resetRegistry = answer.children.size() >= 5 && leading_number(field_value(answer, 5)) != 0 ? 1 : 0;
    }
    // The return value of GetWhatsNew is ignored, so missing notes do not turn a found update into
    // a failure.
    if (status == UpdateCheckResult::kNewerOptional || status == UpdateCheckResult::kNewerForced)
        GetWhatsNew(host, result->whatsNew, cancel, https);
    result->status = status;
    return status;
}

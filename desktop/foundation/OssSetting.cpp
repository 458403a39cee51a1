/*
 * Asks the option-switch service over HTTP which functions are allowed and publishes the answer in
 * the object's atomic flags. StartQuery gives each query its own thread; query resets the flags,
 * then fetches and parses until one answer is good or the attempts run out. parse_switches accepts
 * an answer whole or not at all, so query never stores part of one. The threads use the object,
 * hence the join in the destructor.
 */
#include "desktop/foundation/OssSetting.h"

#include "service/foundation/Logging.h"
#include "service/foundation/http_get.h"
#include "service/foundation/json_text.h"

#include <curl/curl.h>
#include <json/json.h>

#include <memory>

namespace tambra {

namespace {

// Sent as the switchdata parameter; the names in it are the ones parse_switches looks up under
// "data".
constexpr const char* kSwitchData =
    " [{\"switch\":\"phonechannel\", \"showchilds\" : 0}, { \"switch\":\"package\", \"showchilds\" : 0 }, "
    "{ \"switch\":\"videochannel\", \"showchilds\" : 0 }]";
constexpr const char* kPackageConfig = "OSS0000005";

struct switches {
    bool phoneChannel;
    bool package;
    bool videoChannel;
};

// A query value percent-encoded, so that no character of it can add or end a parameter.
std::string encoded(const std::string& value)
{
    char* text = curl_easy_escape(nullptr, value.c_str(), static_cast<int>(value.size()));
    if (text == nullptr) return std::string();
    // The escaped text belongs to libcurl, so it is copied and then given back through curl_free.
    std::string result(text);
    curl_free(text);
    return result;
}

// A missing name reads as a null value, which fails the type test like any other wrong kind; out
// is then left as it was.
bool integer_member(const Json::Value& object, const char* name, Json::Int64& out)
{
    // A number written as a real, or as text, does not count.
    const Json::Value& member = object[name];
    if (member.type() != Json::intValue) return false;
    out = member.asInt64();
    return true;
}

// The three switches of an answer; false when any is missing or of the wrong kind.
bool parse_switches(const std::string& body, switches& out)
{
    if (body.empty() || body.size() > OssSetting::kMaxAnswer) return false;
    Json::Value root;
    // Nesting past the reader's limit is an error, never an exception out of the query thread.
    if (!quorvex::parse_json(body, root) || !root.isObject()) return false;
    // The type is tested first because asString throws for an array or an object, and an exception
    // leaving the query thread would end the process.
    if (!root["msg"].isString() || root["msg"].asString() != "OK") return false;
    const Json::Value& data = root["data"];
    if (!data.isObject()) return false;
    Json::Int64 phone = 0, package = 0, video = 0;
    const Json::Value& phone_object = data["phonechannel"];
    const Json::Value& package_object = data["package"];
    const Json::Value& video_object = data["videochannel"];
    if (!phone_object.isObject() || !package_object.isObject() || !video_object.isObject()) return false;
    if (!integer_member(phone_object, "switch", phone) || !integer_member(package_object, "switch", package) ||
        !integer_member(video_object, "switch", video) || !package_object["config"].isString())
        return false;
    out.phoneChannel = phone != 0;
    // The package needs its configuration as well as its switch: switch 1 with another config text
    // gives false, while a config that is no string has already refused the whole answer.
    out.package = package != 0 && package_object["config"].asString() == kPackageConfig;
    out.videoChannel = video != 0;
    return true;
}

}  // namespace

OssSetting::~OssSetting() { JoinQueries(); }

OssSetting& OssSetting::Instance()
{
    static OssSetting instance;
    return instance;
}

void OssSetting::StartQuery(const std::string& baseUrl, const std::string& mid)
{
    if (baseUrl.empty()) return;
    const std::lock_guard<std::mutex> lock(threads_mutex_);
    // The texts are captured by value, as the caller's strings may be gone before the thread reads
    // them.
    threads_.emplace_back([this, baseUrl, mid] { query(baseUrl, mid); });
}

void OssSetting::JoinQueries()
{
    std::vector<std::thread> running;
    {
        const std::lock_guard<std::mutex> lock(threads_mutex_);
        // Taking the threads out under the lock means each is joined once, and StartQuery is not
        // held up during the wait. A query started after the swap is not waited for.
        running.swap(threads_);
    }
    for (std::thread& t : running) t.join();
}

void OssSetting::query(const std::string& baseUrl, const std::string& mid)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Back to allowed before asking, so that an earlier query's answer does not outlast a
        // failure of this one.
        phoneChannel = true;
        package = true;
        videoChannel = true;
        fetched = false;
    }
    const std::string url = baseUrl + "?actiontype=switch&mid=" + encoded(mid) + "&switchdata=" + encoded(kSwitchData);
    LOG_INFO << "Oss开关接口请求" << url;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string body;
        switches answer{};
        // A failed fetch and a refused answer both use up an attempt, and the next follows without
        // a pause: 2 attempts of 1500 ms allow about 3 seconds.
        if (quorvex::http_get(url, body, kAttemptTimeoutMs) != 0 || !parse_switches(body, answer)) continue;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            phoneChannel = answer.phoneChannel;
            package = answer.package;
            videoChannel = answer.videoChannel;
            fetched = true;
        }
        LOG_INFO << "Oss开关请求成功";
        return;
    }
}

}  // namespace tambra

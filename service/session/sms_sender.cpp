/*
 * Builds a signed HTTP GET for one template SMS and sends it over a plain TCP socket. SetParam
 * must have stored a host, a port and the credentials before SendSMS gets past its first check.
 * SendSMS then checks the number, has make_request build the text with GetSign's signature, and
 * hands copies to send_job on a background thread. From there on a failure shows only in the log,
 * because the return value was given before the exchange began.
 */
#include "service/session/sms_sender.h"

#include "service/foundation/Logging.h"
#include "service/foundation/background_jobs.h"
#include "service/foundation/http_get.h"
#include "service/foundation/public/SHA1.h"
#include "service/foundation/resolve_host.h"
#include "service/foundation/string_utils.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <vector>

namespace quorvex {
namespace {

constexpr size_t kPhoneDigits = 11;
constexpr const char* kDefaultPort = "80";

// A phone number as log lines show it: the digits in its middle hidden.
std::string masked(const std::string& phones)
{
    // A longer text may hold a prefix, so only its last 11 characters are masked and shown, with
    // "..." standing for the rest.
    if (phones.size() <= kPhoneDigits) return mask_phone_number(phones, true);
    return "..." + mask_phone_number(phones.substr(phones.size() - kPhoneDigits), true);
}

bool is_host_name(const std::string& host)
{
    // 253 characters is the longest a DNS name can be in text form. Spaces, slashes and line ends
    // are refused too, since the name is copied into the Host header.
    if (host.empty() || host.size() > 253) return false;
    for (const char ch : host)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.' && ch != '-' && ch != '_') return false;
    return true;
}

// A socket closed on every way out.
struct socket_fd {
    int fd = -1;
    ~socket_fd()
    {
        if (fd >= 0) ::close(fd);
    }
};

bool connect_within(int fd, const sockaddr_in& to, int32_t timeout_ms)
{
    // The socket is non-blocking during the connect so that poll can bound the wait; a blocking
    // connect would last as long as the system's own limit. The old flags come back once it is
    // connected.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        if (errno != EINPROGRESS) return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, timeout_ms) != 1) return false;
        // A socket also becomes writable when its connect has failed, so poll's answer is not
        // enough: SO_ERROR tells whether the connection is up.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
    }
    ::fcntl(fd, F_SETFL, flags);
    // Splits milliseconds into whole seconds and microseconds: 5000 gives 5 s and 0 µs, 1500 would
    // give 1 s and 500000 µs. The limits apply to each later send and receive, not to the exchange
    // as a whole.
    const timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return true;
}

// One exchange with the interface, on its own thread.
void send_job(std::string host, std::string port, std::string request)
{
    std::vector<uint32_t> addresses;
    if (!resolve_host(addresses, CSendSMSForTemplate::kTimeoutMs, host) || addresses.empty()) {
        LOG_INFO << "CSendSMSForTemplate::SendSMS 无法获取接口ip地址";
        return;
    }
    socket_fd s;
    s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s.fd < 0) {
        LOG_INFO << "CSendSMSForTemplate::SendSMS 创建socket失败";
        return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // The address is stored without a byte swap, so resolve_host's values are taken as network
    // order; the port is a number and needs htons.
    to.sin_addr.s_addr = addresses.front();
    // stoul cannot throw here: SetParam stores only the decimal text of a value from 1 to 65535.
    to.sin_port = htons(static_cast<uint16_t>(std::stoul(port)));
    if (!connect_within(s.fd, to, CSendSMSForTemplate::kTimeoutMs)) {
        LOG_INFO << "CSendSMSForTemplate::SendSMS 连接接口地址失败";
        return;
    }
    // Without MSG_NOSIGNAL, a peer that has closed the connection would raise SIGPIPE, which by
    // default ends the whole process. A partial send counts as a failure.
    if (::send(s.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        LOG_INFO << "CSendSMSForTemplate::SendSMS 发包失败";
        return;
    }
    std::string reply(CSendSMSForTemplate::kMaxReply, '\0');
    // Zero bytes means the peer closed without answering; the empty reply then takes the failure
    // branch below.
    const ssize_t got = ::recv(s.fd, &reply[0], reply.size(), 0);
    if (got < 0) {
        LOG_INFO << "CSendSMSForTemplate::SendSMS 收包失败";
        return;
    }
    reply.resize(static_cast<size_t>(got));
    // The test is only that a "code" field is present. Its value and the HTTP status are not
    // examined, so a refusal that carries a code is logged as a result as well.
    if (reply.find("\"code\"") != std::string::npos) {
        LOG_INFO << "CSendSMSForTemplate::SendSMS 执行结果：" << reply;
    } else {
        LOG_INFO << "CSendSMSForTemplate::SendSMS 执行失败: " << reply;
    }
}

}  // namespace

bool CSendSMSForTemplate::is_all_digits(const std::string& text)
{
    // An empty text passes. SetParam relies on its own length check to refuse an empty port, and
    // SendSMS passes exactly 11 characters.
    for (const char ch : text)
        if (ch < '0' || ch > '9') return false;
    return true;
}

void CSendSMSForTemplate::SetParam(const std::string& url, const std::string& account_name,
                                   const std::string& department, const std::string& manager,
                                   const std::string& key)
{
    LOG_INFO << "CSendSMSForTemplate::SetParam url: " << url << ", account: " << account_name
             << ", departid: " << department << ", managerid: " << manager;
    if (url.empty() || account_name.empty() || department.empty() || manager.empty() || key.empty()) return;
    const size_t scheme = url.find("://");
    const std::string rest = scheme == std::string::npos ? url : url.substr(scheme + 3);
    std::string host;
    std::string port = kDefaultPort;
    // With "host:8080/a", the host is "host" and the port 8080. With "host/a" the port stays 80,
    // and so it does with "host:80a/", because "80a" is not all digits.
    const size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        host = rest.substr(0, colon);
        const std::string after = rest.substr(colon + 1);
        const std::string digits = after.substr(0, after.find('/'));
        if (is_all_digits(digits)) port = digits;
    } else {
        host = rest.substr(0, rest.find('/'));
    }
    // The host goes into a header line and the port into a number: anything else is refused.
    const unsigned long value = port.empty() || port.size() > 5 ? 0 : std::stoul(port);
    if (!is_host_name(host) || value == 0 || value > 65535) {
        LOG_WARN << "CSendSMSForTemplate::SetParam: no usable host and port in the address, ignored";
        return;
    }
    // Nothing is stored until every check has passed, so a refused call leaves the earlier
    // settings whole. Storing the number's text also drops leading zeros: "0080" becomes "80".
    sms_host = host;
    sms_port = std::to_string(value);
    account = account_name;
    departid = department;
    managerid = manager;
    passkey = key;
}

std::string CSendSMSForTemplate::GetSign(int64_t seconds) const
{
    sha1 digest;
    const std::string text = managerid + passkey + std::to_string(seconds);
    digest.input(text.data(), text.size());
    const sha1::digest d = digest.result();
    std::string sign;
    char word[9];
    for (size_t i = 0; i < d.size(); i += 4) {
        // Joins four digest bytes into one word, the first byte highest, so the text follows the
        // digest's byte order: 0A 1B 2C 3D prints as "0A1B2C3D". The 20 bytes of SHA-1 give five
        // words, hence 40 digits; %08X keeps leading zeros, and the ninth char of the buffer holds
        // the terminator.
        const uint32_t w = (uint32_t{d[i]} << 24) | (uint32_t{d[i + 1]} << 16) | (uint32_t{d[i + 2]} << 8) | d[i + 3];
        std::snprintf(word, sizeof word, "%08X", static_cast<unsigned int>(w));
        sign += word;
    }
    return sign;
}

std::string CSendSMSForTemplate::make_request(const std::string& phone, const std::string& invokeid,
                                              const std::string& direction, const std::string& callertype,
                                              const std::string& content, const std::string& type,
                                              int64_t seconds) const
{
    // Each text from outside is escaped so that a '&' or a space in it cannot split the query. The
    // signature and the timestamp are hexadecimal and decimal digits and need no escaping; both
    // come from the same seconds value.
    const std::string query = "managerid=" + url_escape(managerid) + "&sign=" + GetSign(seconds) +
                              "&sms_tpl_type=" + url_escape(type) + "&callee_id=" + url_escape(phone) +
                              "&dept_id=" + url_escape(departid) + "&direction=" + url_escape(direction) +
                              "&agent_id=" + url_escape(account) + "&invoke_id=" + url_escape(invokeid) +
                              "&callertype=" + url_escape(callertype) + "&receipt=" +
                              "&varlist=" + url_escape(content) +
                              "&timestamp=" + std::to_string(static_cast<int32_t>(seconds));
    std::string request = "GET " + std::string(kPath) + "?" + query + " HTTP/1.1\r\n";
    request += "Host: " + sms_host + ":" + sms_port + "\r\n";
    request += "Connection: Keep-Alive\r\n";
    request += "Accept: text/html, application/xhtml+xml, */*\r\n";
    request += "User-Agent: Mozilla/5.0 (Windows NT 6.3; WOW64; Trident/7.0; rv:11.0) like Gecko";
    request += "Accept-Encoding: gzip, deflate\r\n";
    request += "Accept-Language: zh-CN\r\n";
    request += "\r\n";
    // The limit itself is refused: 2047 bytes is the longest request returned. The empty string is
    // the failure mark that SendSMS tests.
    if (request.size() >= kMaxRequest) return std::string();
    return request;
}

int CSendSMSForTemplate::SendSMS(const std::string& phones, const std::string& invokeid, const std::string& direction,
                                 const std::string& callertype, const std::string& content, const std::string& type)
{
    LOG_INFO << "CSendSMSForTemplate::SendSMS phones: " << masked(phones) << ", invokeid: " << invokeid
             << ", direction: " << direction << ", callertype: " << callertype << ", content: " << content
             << ", type: " << type;
    if (sms_host.empty() || managerid.empty() || account.empty() || departid.empty() || phones.empty() ||
        invokeid.empty()) {
        return 1;
    }
    if (phones.find_first_of("@#") != std::string::npos || phones.size() < kPhoneDigits) return 2;
    // Only the last 11 characters are sent, so a dialling prefix is dropped: "012345678901"
    // becomes "12345678901". The digit check below covers just this part, not the prefix.
    const std::string phone = phones.substr(phones.size() - kPhoneDigits);
    if (!is_all_digits(phone)) return 3;
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string request = make_request(phone, invokeid, direction, callertype, content, type, now);
    if (request.empty()) {
        LOG_WARN << "CSendSMSForTemplate::SendSMS: the request would pass " << static_cast<unsigned int>(kMaxRequest) << " bytes, not sent";
        return 1;
    }
    LOG_INFO << "CSendSMSForTemplate::SendSMS 发送短信 " << sms_host << ":" << sms_port << ", " << kPath
             << "?callee_id=" << mask_phone_number(phone, true) << "&invoke_id=" << invokeid;
    // The job captures copies, not this object, so a later SetParam or the sender's destruction
    // does not touch a send in progress.
    start_background_job([host = sms_host, port = sms_port, request] { send_job(host, port, request); });
    return 0;
}

}  // namespace quorvex

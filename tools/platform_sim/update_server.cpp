#include "tools/platform_sim/update_server.h"

#include "platform/files.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <stdexcept>

namespace platform_sim {

namespace {

constexpr int kPollMs = 100;
constexpr int kReadTimeoutMs = 2000;
constexpr size_t kHeadLimit = 8192;
constexpr size_t kBodyLimit = 4096;
constexpr const char* kQuery = "/Tambra_Update_Host/Update";
constexpr const char* kFiles = "/Tambra_Update_Host/updateFiles/";
constexpr const char* kNotes = "whatnew.txt";
constexpr const char* kSigSuffix = ".sig";
constexpr const char* kNothingNewer = "0";
constexpr const char* kVariable = "ORVANTEL_SIM_UPDATE";

void write_all(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

size_t content_length(const std::string& head)
{
    const std::string name = "\r\ncontent-length:";
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find(name);
    return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + name.size(), nullptr, 10);
}

}  // namespace

update_server::update_server(const std::string& address, uint16_t port, update_offer offer) : offer_(std::move(offer))
{
    char folder[] = "/tmp/orvantel_update_XXXXXX";
    if (::mkdtemp(folder) == nullptr) throw std::runtime_error("update server: no folder to build the package in");
    const std::string inner = offer_.package.substr(0, offer_.package.size() - 4);
    const std::string cab = std::string(folder) + "/" + offer_.package;
    const bool built = write_cabinet(cab, inner, update_table(offer_.files)) && platform::read_file(cab, package_) == 0;
    ::unlink(cab.c_str());
    ::rmdir(folder);
    if (!built) throw std::runtime_error("update server: cannot build the package");
    served_ = package_;
    signature_ = key_.sign(package_);

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    const int reuse = 1;
    if (listener_ >= 0) ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    socklen_t length = sizeof local;
    if (listener_ < 0 || ::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        const std::string reason = std::strerror(errno);
        if (listener_ >= 0) ::close(listener_);
        throw std::runtime_error("update server: cannot listen on " + address + ":" + std::to_string(port) + ": " + reason);
    }
    port_ = ntohs(local.sin_port);
    thread_ = std::thread([this] { run(); });
}

update_server::~update_server()
{
    stop_ = true;
    thread_.join();
    ::close(listener_);
}

void update_server::set_served_package(std::string bytes)
{
    std::lock_guard<std::mutex> l(m_);
    served_ = std::move(bytes);
}

std::vector<std::string> update_server::requests() const
{
    std::lock_guard<std::mutex> l(m_);
    return requests_;
}

void update_server::hold() { held_ = true; }
void update_server::release() { held_ = false; }

void update_server::run()
{
    while (!stop_) {
        pollfd wait{listener_, POLLIN, 0};
        if (::poll(&wait, 1, kPollMs) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        serve(client);
        ::close(client);
    }
}

// One request per connection: its head, and the body its length announces (a form is short).
void update_server::serve(int client)
{
    std::string in;
    char buffer[1024];
    size_t head_end = std::string::npos;
    for (;;) {
        head_end = in.find("\r\n\r\n");
        if (head_end != std::string::npos && in.size() >= head_end + 4 + content_length(in.substr(0, head_end)))
            break;
        if (in.size() > kHeadLimit + kBodyLimit) return;
        pollfd wait{client, POLLIN, 0};
        if (::poll(&wait, 1, kReadTimeoutMs) <= 0) return;
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        in.append(buffer, static_cast<size_t>(n));
    }
    const size_t space = in.find(' ');
    const size_t target_end = space == std::string::npos ? space : in.find(' ', space + 1);
    const bool well_formed = target_end != std::string::npos && target_end < head_end;
    const std::string method = well_formed ? in.substr(0, space) : std::string();
    const std::string target = well_formed ? in.substr(space + 1, target_end - space - 1) : std::string();
    {
        std::lock_guard<std::mutex> l(m_);
        requests_.push_back(method + " " + target);
    }
    while (held_ && !stop_) ::poll(nullptr, 0, kPollMs);
    const reply r = well_formed ? answer(method, target) : reply{400, ""};
    write_all(client, "HTTP/1.1 " + std::to_string(r.status) + (r.status == 200 ? " OK" : " Not Found") +
                          "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(r.body.size()) +
                          "\r\nConnection: close\r\n\r\n" + r.body);
}

update_server::reply update_server::answer(const std::string& method, const std::string& target)
{
    std::lock_guard<std::mutex> l(m_);
    const std::string package_path = kFiles + offer_.package;
    if (method == "POST" && target == kQuery) {
        return {200, "ver:" + (fetched_ ? std::string(kNothingNewer) : offer_.version) + "|force:" +
                         (offer_.forced ? "1" : "0") + "|size:" + std::to_string(package_.size()) +
                         "|pkg:" + offer_.package + "|reset:0"};
    }
    if (method == "POST" && target == kFiles + std::string(kNotes)) return {200, offer_.notes};
    if (method != "GET") return {404, ""};
    if (target == package_path + kSigSuffix) {
        fetched_ = true;  // the signature comes last
        return {200, signature_};
    }
    if (target == package_path) return {200, served_};
    return {404, ""};
}

std::unique_ptr<update_server> update_server_from_environment(platform_config& config,
                                                              const std::function<void(const std::string&)>& print)
{
    const char* settings = std::getenv(kVariable);
    if (settings == nullptr || settings[0] == '\0') return nullptr;
    update_offer offer;
    std::string updater;
    if (platform::read_file(ORVANTEL_UPDATER_PROGRAM, updater) != 0)
        throw std::runtime_error(std::string("update server: no updater at ") + ORVANTEL_UPDATER_PROGRAM);
    const std::time_t now = std::time(nullptr);
    offer.files = {{"Update", 1, updater},
                   {"update_note.txt", 0, std::string("Installed by the simulated platform's update, built ") +
                                              std::ctime(&now)}};
    const std::string address = config.address_prefix + std::to_string(update_server::kHost);
    auto server = std::make_unique<update_server>(address, update_server::kPort, offer);
    const std::string ini = "[Update]\nServerHost=" + address + "\nPublicKey=" + server->public_key() + "\n";
    if (!platform::replace_file(settings, ini, 0600))
        throw std::runtime_error(std::string("update server: cannot write ") + settings);
    for (agent_record& agent : config.agents) agent.login.client_need_update = 1;
    print("platform_sim: update server at " + address + " offers " + offer.package + "; desktop settings in " + settings);
    return server;
}

}  // namespace platform_sim

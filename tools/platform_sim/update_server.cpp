/*
 * Offers one signed update package over HTTP. The constructor builds the cabinet in a temporary
 * folder, keeps its bytes and signature in memory and only then starts the listener. Each request
 * passes through serve(), which logs it and waits while the server is held, and then answer(),
 * which picks the reply. Log, served bytes and the fetched mark are guarded by m_. The function at
 * the end creates a server from an environment variable and points the desktop settings and the
 * agents' logins at it.
 */
#include "tools/platform_sim/update_server.h"

#include "platform/files.h"

#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <stdexcept>

namespace platform_sim {

namespace {

constexpr int kHoldPollMs = 100;
constexpr const char* kQuery = "/Tambra_Update_Host/Update";
constexpr const char* kFiles = "/Tambra_Update_Host/updateFiles/";
constexpr const char* kNotes = "whatnew.txt";
constexpr const char* kSigSuffix = ".sig";
constexpr const char* kNothingNewer = "0";
constexpr const char* kVariable = "ORVANTEL_SIM_UPDATE";

}  // namespace

update_server::update_server(const std::string& address, uint16_t port, update_offer offer) : offer_(std::move(offer))
{
    char folder[] = "/tmp/orvantel_update_XXXXXX";
    if (::mkdtemp(folder) == nullptr) throw std::runtime_error("update server: no folder to build the package in");
    // Drops the last four characters, the ".cab": "demo.cab" holds a file named "demo".
    const std::string inner = offer_.package.substr(0, offer_.package.size() - 4);
    const std::string cab = std::string(folder) + "/" + offer_.package;
    // The outcome is kept rather than thrown at once, so the file and folder are removed on
    // failure too.
    const bool built = write_cabinet(cab, inner, update_table(offer_.files)) && platform::read_file(cab, package_) == 0;
    ::unlink(cab.c_str());
    ::rmdir(folder);
    if (!built) throw std::runtime_error("update server: cannot build the package");
    served_ = package_;
    signature_ = key_.sign(package_);

    // Comes last because a request may call serve() as soon as the listener exists, and it needs
    // the package and signature.
    listener_ = std::make_unique<http_listener>("update server", address, port,
                                                [this](const http_request& request) { return serve(request); });
}

update_server::~update_server()
{
    // Set before the listener goes, so a request waiting in serve() leaves its loop even if
    // release() was not called.
    stop_ = true;
    listener_.reset();
}

void update_server::set_served_package(std::string bytes)
{
    std::lock_guard<std::mutex> l(m_);
    // Only the download changes: the announced size and the signature still belong to the package
    // built at start, so other bytes no longer match them.
    served_ = std::move(bytes);
}

std::vector<std::string> update_server::requests() const
{
    std::lock_guard<std::mutex> l(m_);
    return requests_;
}

void update_server::hold() { held_ = true; }
void update_server::release() { held_ = false; }

http_answer update_server::serve(const http_request& request)
{
    {
        std::lock_guard<std::mutex> l(m_);
        // Logged before the wait and under a lock that ends with this block, so requests() can
        // show a request that is still held.
        requests_.push_back(request.method + " " + request.target);
    }
    while (held_ && !stop_) ::poll(nullptr, 0, kHoldPollMs);
    const reply r = answer(request.method, request.target);
    return {r.status, "application/octet-stream", r.body};
}

update_server::reply update_server::answer(const std::string& method, const std::string& target)
{
    std::lock_guard<std::mutex> l(m_);
    const std::string package_path = kFiles + offer_.package;
    if (method == "POST" && target == kQuery) {
        // A reply looks like "ver:2.0|force:0|size:5120|pkg:demo.cab|reset:0". Once the signature
        // has been fetched the version becomes "0", so the same package is not offered again.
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
    // Unset or empty means no update server: null is returned and config stays unchanged.
    if (settings == nullptr || settings[0] == '\0') return nullptr;
    update_offer offer;
    std::string updater;
    if (platform::read_file(ORVANTEL_UPDATER_PROGRAM, updater) != 0)
        throw std::runtime_error(std::string("update server: no updater at ") + ORVANTEL_UPDATER_PROGRAM);
    const std::time_t now = std::time(nullptr);
    // The remaining members of the offer keep their defaults. ctime() ends its text with a
    // newline, so the note ends with one too.
    offer.files = {{"Update", 1, updater},
                   {"update_note.txt", 0, std::string("Installed by the simulated platform's update, built ") +
                                              std::ctime(&now)}};
    const std::string address = config.address_prefix + std::to_string(update_server::kHost);
    auto server = std::make_unique<update_server>(address, update_server::kPort, offer);
    // The server must exist by now, since its key pair is new on each start and the desktop needs
    // the matching public key.
    const std::string ini = "[Update]\nServerHost=" + address + "\nPublicKey=" + server->public_key() + "\n";
    if (!platform::replace_file(settings, ini, 0600))
        throw std::runtime_error(std::string("update server: cannot write ") + settings);
    // Changed only after the settings are written, so a failure above leaves the agents' login
    // replies as they were.
    for (agent_record& agent : config.agents) agent.login.client_need_update = 1;
    print("platform_sim: update server at " + address + " offers " + offer.package + "; desktop settings in " + settings);
    return server;
}

}  // namespace platform_sim

/*
 * Answers a real FTP client from a worker thread while the test runs on its own. The constructor
 * opens the listening socket and starts the worker, which polls for a control connection, runs one
 * session to its end and polls again. Within a session EPSV opens a second listening socket, and
 * RETR accepts the data connection on it and sends from the offset that REST left. The command
 * list is shared between the two threads under a mutex, the stop flag as an atomic. Destruction
 * raises the flag and joins the worker before it closes the listener.
 */
#pragma once
// A passive-mode FTP server on 127.0.0.1 that serves one file, one session at a time: enough of the
// protocol for a client's download (log-in, SIZE, REST, RETR). It can refuse REST and cut the file
// short, and keeps every command it received.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_ftp {

class server {
public:
    struct options {
        bool refuse_rest = false;
        size_t send_at_most = std::string::npos;  // bytes of the file sent per RETR
    };

    server(std::string name, std::string content, options o)
        : name_(std::move(name)), content_(std::move(content)), options_(o)
    {
        // Comes before the thread starts, so port_ no longer changes once the worker runs and
        // url() can read it without the lock.
        listener_ = listen_on_loopback(port_);
        worker_ = std::thread([this] { serve(); });
    }
    ~server()
    {
        // Read between sessions only: an idle worker ends within about kPollMs, but a running
        // session first has to quit, close or stay silent for kPatienceMs.
        stop_ = true;
        worker_.join();
        ::close(listener_);
    }

    std::string url(const std::string& credentials = std::string()) const
    {
        return "ftp://" + credentials + "127.0.0.1:" + std::to_string(port_) + "/" + name_;
    }
    std::vector<std::string> commands() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }

private:
    static constexpr int kPollMs = 50;
    static constexpr int kPatienceMs = 10000;

    static int listen_on_loopback(uint16_t& port)
    {
        // The port stays 0 from the zeroed address, so the kernel picks a free one at bind;
        // getsockname then reads it back for the caller.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        listen(fd, 1);
        return fd;
    }

    static bool readable(int fd, int ms)
    {
        pollfd p{fd, POLLIN, 0};
        // A time-out (0) and an error (-1) both count as not readable. A peer that has closed does
        // count as readable, and the recv that follows reports it.
        return poll(&p, 1, ms) == 1;
    }

    static void say(int fd, const std::string& line)
    {
        const std::string text = line + "\r\n";
        // MSG_NOSIGNAL turns a write to a departed client into an error instead of a SIGPIPE that
        // would end the test process.
        send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    }

    void serve()
    {
        while (!stop_) {
            if (!readable(listener_, kPollMs)) continue;
            const int control = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (control < 0) continue;
            session(control);
            ::close(control);
        }
    }

    // One command line, without its line end; empty when the client went away.
    std::string next_command(int control, std::string& pending)
    {
        char buffer[512];
        // Bytes past the first line end stay in pending for the next call: if "USER a\r\nPASS
        // b\r\n" arrives in one read, this call returns "USER a" and the next one returns "PASS b"
        // without reading.
        while (pending.find("\r\n") == std::string::npos) {
            if (!readable(control, kPatienceMs)) return std::string();
            const ssize_t n = recv(control, buffer, sizeof buffer, 0);
            if (n <= 0) return std::string();
            pending.append(buffer, static_cast<size_t>(n));
        }
        const size_t end = pending.find("\r\n");
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 2);
        return line;
    }

    void session(int control)
    {
        say(control, "220 ready");
        std::string pending;
        int passive = -1;
        size_t offset = 0;
        // An empty line ends the session, whether the client closed, fell silent or sent a bare
        // line end.
        for (std::string line = next_command(control, pending); !line.empty(); line = next_command(control, pending)) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                commands_.push_back(line);
            }
            const std::string verb = line.substr(0, line.find(' '));
            // Splits at the first space only, so a file name containing spaces stays whole.
            const std::string argument = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
            if (verb == "USER") say(control, "331 password please");
            else if (verb == "PASS") say(control, "230 logged in");
            else if (verb == "PWD") say(control, "257 \"/\"");
            else if (verb == "CWD" || verb == "TYPE") say(control, "200 ok");
            else if (verb == "EPSV") {
                uint16_t port = 0;
                // A repeated EPSV replaces the earlier data listener, which would otherwise leak.
                if (passive >= 0) ::close(passive);
                passive = listen_on_loopback(port);
                say(control, "229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)");
            } else if (verb == "SIZE") {
                say(control, argument == name_ ? "213 " + std::to_string(content_.size()) : "550 no such file");
            } else if (verb == "REST") {
                if (options_.refuse_rest) {
                    say(control, "502 not implemented");
                } else {
                    offset = std::stoul(argument);
                    say(control, "350 restarting");
                }
            } else if (verb == "RETR") {
                retrieve(control, passive, argument, offset);
                // A restart offset holds for one RETR, even a refused one; the next download
                // starts at 0 unless REST comes again.
                offset = 0;
            } else if (verb == "QUIT") {
                say(control, "221 bye");
                break;
            } else {
                say(control, "500 unknown");
            }
        }
        if (passive >= 0) ::close(passive);
    }

    void retrieve(int control, int passive, const std::string& name, size_t offset)
    {
        // An offset equal to the size passes and sends nothing; a larger one would make substr
        // throw.
        if (name != name_ || passive < 0 || offset > content_.size()) {
            say(control, "550 no such file");
            return;
        }
        say(control, "150 sending");
        if (!readable(passive, kPatienceMs)) return;
        const int data = accept4(passive, nullptr, nullptr, SOCK_CLOEXEC);
        // With 10 bytes of content, offset 4 and send_at_most 3, this sends bytes 4 to 6. The
        // default npos sends all that remains.
        const std::string part = content_.substr(offset, options_.send_at_most);
        for (size_t done = 0; data >= 0 && done < part.size();) {
            const ssize_t n = send(data, part.data() + done, part.size() - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        // Closing the data connection marks the end of the file. The 226 follows a shortened
        // transfer as well, so the client can notice the cut only by comparing with SIZE.
        if (data >= 0) ::close(data);
        say(control, "226 done");
    }

    std::string name_;
    std::string content_;
    options options_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    std::thread worker_;
};

}  // namespace test_ftp

#pragma once
// Speech scripts: recorded phrases the agent plays into a call instead of speaking. The agent's
// scripts are kept as WAV files in "<data>/VoicePatter", refreshed from the voice-pattern server after
// every login, and played on command from the local command server: the customer hears the script in
// place of the microphone and the agent hears it in the earpiece (the recording mixer reads both).
//
// What the server lists is outside input: a script's local name must be "<digits>,<name>.wav" with no
// separator, "..", or control character; downloads are http or https only, and capped in size; a
// script that does not convert is not kept.

#include "service/speech/HttpServer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvex {

class VoicePatter : public voice_commands, public std::enable_shared_from_this<VoicePatter> {
public:
    static constexpr uint16_t kListPort = 12340;
    static constexpr uint16_t kFallbackListPort = 12355;
    static constexpr int32_t kResolveTimeoutMs = 3000;
    static constexpr int32_t kListTimeoutMs = 5000;
    static constexpr long kMaxDownloadBytes = 20L * 1024 * 1024;
    static constexpr size_t kWavHeader = 44;
    static constexpr size_t kMaxPcmBytes = 104857600;
    enum state_t : int32_t { idle = 0, playing = 1, paused = 2 };

    // The process's player; the first call makes it. Its log lies under log_dir.
    static std::shared_ptr<VoicePatter> Instance();

    VoicePatter(std::string script_dir, std::string log_dir);
    ~VoicePatter() override;

    // Refreshes the scripts for the agent on the player's download thread, once a running pass has
    // ended (it is told to stop); the caller never waits. The thread lives only while passes are due.
    void StartDownload(const std::string& agent_id);
    // Tells a running pass to end, and drops a pass not yet begun; the caller never waits.
    void StopDownload();
    bool StopServer();
    // Starts the command server with this player as its target and the login's token; its listening
    // socket is watched by the caller's loop.
    void StartServer(const std::string& token, fd_watcher& watcher);

    void PlayVoice(int32_t id) override;
    void StopVoice() override;
    void PauseVoice() override;
    void ContinueVoice() override;
    int ReadCallAudio(char* out, int bytes);
    int ReadLocalAudio(char* out, int bytes);

    bool ready() const { return ready_; }
    int32_t state() const;
    const std::string& log_dir() const { return log_dir_; }
    const std::string& script_dir() const { return script_dir_; }
    std::shared_ptr<HttpServer> server() const { return server_; }

    // The local name of a listed entry ("<id>,<path>"), or "" when the entry is refused.
    static std::string local_name(const std::string& entry_text);

private:
    void run_passes();
    void download(const std::string& agent_id);
    bool download_script(const std::string& url, const std::string& path);
    void log(const std::string& text);
    void release_locked();

    const std::string script_dir_;
    const std::string log_dir_;
    std::mutex log_lock_;

    // One pass at a time on the download thread; a new login's pass waits for the one told to stop.
    std::mutex pass_lock_;
    std::string next_agent_;  // under pass_lock_
    bool pass_pending_ = false;  // under pass_lock_
    bool closing_ = false;       // under pass_lock_
    bool passing_ = false;       // the download thread takes passes; under pass_lock_
    std::thread downloader_;     // once passing_ is false, ended or about to return
    std::atomic<bool> stop_{false};  // the running pass's requests end at their next check
    std::atomic<bool> ready_{true};
    std::vector<std::string> ready_list_;  // the download thread's

    mutable std::mutex play_lock_;
    std::vector<char> pcm_;
    size_t call_pos_ = 0;
    size_t local_pos_ = 0;
    int32_t state_ = idle;

    std::shared_ptr<HttpServer> server_ = std::make_shared<HttpServer>();
};

}  // namespace quorvex

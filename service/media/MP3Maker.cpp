/*
 * Encodes a WAV into an MP3 beside it and gives up the WAV last. Both convert calls take lock_ and
 * run convert_locked, which opens the encoder and lets encode_file feed it block by block. When an
 * encoding fails, wav_path keeps its value, so convert() can try the same file again.
 */
#include "service/media/MP3Maker.h"

#include "service/foundation/Logging.h"
#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace quorvex {
namespace {

constexpr size_t kExtensionLength = 4;  // ".wav"
constexpr const char* kNoEncoder = "lamemp3 encoder 加载失败，本地录音将用wav方式保存。";

bool non_empty_file(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

}  // namespace

MP3Maker::MP3Maker() : MP3Maker(load_lame_library()) {}

MP3Maker::MP3Maker(std::shared_ptr<const lame_library> library) : library_(std::move(library))
{
    if (!library_) LOG_INFO << kNoEncoder;
}

MP3Maker::~MP3Maker()
{
    const std::lock_guard<std::mutex> hold(lock_);
    library_.reset();
}

void MP3Maker::convert(const std::string& path)
{
    const std::lock_guard<std::mutex> hold(lock_);
    wav_path = path;
    convert_locked();
}

void MP3Maker::convert()
{
    const std::lock_guard<std::mutex> hold(lock_);
    convert_locked();
}

void MP3Maker::convert_locked()
{
    // Also covers an empty wav_path, when nothing waits for conversion.
    if (wav_path.size() < kExtensionLength) return;
    if (!library_) {
        wav_path.clear();
        return;
    }
    // The last four characters are cut whatever they are: "a/b.wav" gives "a/b.mp3".
    const std::string mp3_path = wav_path.substr(0, wav_path.size() - kExtensionLength) + ".mp3";
    ex_lame encoder(library_);
    if (encoder.ex_lame_init(mp3_path) != 0) {
        encoder.ex_lame_close();
        LOG_INFO << "创建本地mp3录音文件失败。";
        return;
    }
    std::FILE* wav = platform::open_stream(wav_path, "rb");
    if (!wav) {
        encoder.ex_lame_close();
        ::unlink(mp3_path.c_str());
        LOG_INFO << "打开本地wav录音文件失败。";
        return;
    }
    const bool encoded = encode_file(encoder, wav);
    // Closed before the MP3's size is read below, and its result counts as much as the encoding's.
    const bool closed = encoder.ex_lame_close();
    std::fclose(wav);
    // The WAV is the recording until its MP3 is known to be whole.
    if (!encoded || !closed || !non_empty_file(mp3_path)) {
        ::unlink(mp3_path.c_str());
        LOG_WARN << "mp3 encoding failed, the recording stays " << wav_path;
        return;
    }
    ::unlink(wav_path.c_str());
    wav_path.clear();
}

bool MP3Maker::encode_file(ex_lame& encoder, std::FILE* wav)
{
    // A WAV of 2000 bytes leaves 1040 after the skipped head, read as 960, 80 and 0.
    if (std::fseek(wav, kSkippedBytes, SEEK_SET) != 0) return false;
    char block[kBlockBytes];
    for (;;) {
        const size_t got = std::fread(block, 1, sizeof block, wav);
        if (got == 0 && std::ferror(wav)) return false;
        // The empty read at the end also goes to the encoder, before success is reported.
        if (!encoder.ex_lame_encode(block, got)) return false;
        if (got == 0) return true;
    }
}

}  // namespace quorvex

/*
 * Encodes 8 kHz mono PCM to an MP3 file through encoder functions looked up at run time. An
 * ex_lame is used in the order init, any number of encode calls, close; init may then start
 * another file. A failed encode or write sets failed_, which refuses further blocks and makes the
 * close report false. The destructor closes too but drops the result, so a caller that needs it
 * must close first.
 */
#include "service/media/lame_encoder.h"

#include "service/foundation/lame_library.h"
#include "platform/files.h"

#include <lame/lame.h>

#include <vector>

namespace quorvex {

// decltype takes each signature from the encoder's header without calling the function, so nothing
// here has to be linked against the library.
struct lame_library {
    decltype(&::lame_init) init = nullptr;
    decltype(&::lame_set_in_samplerate) set_in_samplerate = nullptr;
    decltype(&::lame_set_num_channels) set_num_channels = nullptr;
    decltype(&::lame_set_mode) set_mode = nullptr;
    decltype(&::lame_set_brate) set_brate = nullptr;
    decltype(&::lame_init_params) init_params = nullptr;
    decltype(&::lame_encode_buffer) encode_buffer = nullptr;
    decltype(&::lame_encode_flush) encode_flush = nullptr;
    decltype(&::lame_close) close = nullptr;
};

namespace {

constexpr int kSampleRate = 8000;  // the recordings are 8 kHz mono 16-bit PCM
constexpr int kBitRate = 16;       // kbit/s, enough for telephone speech
constexpr size_t kFlushBytes = 7200;

template <class F>
bool find(const char* file_name, const char* name, F& entry)
{
    entry = reinterpret_cast<F>(lame_symbol(name, file_name));
    return entry != nullptr;
}

// Worst case of the encoder's output for n samples, as its header documents.
size_t output_bound(size_t samples) { return samples * 5 / 4 + kFlushBytes; }

}  // namespace

std::shared_ptr<const lame_library> load_lame_library(const char* file_name)
{
    auto library = std::make_shared<lame_library>();
    const bool complete = find(file_name, "lame_init", library->init) &&
                          find(file_name, "lame_set_in_samplerate", library->set_in_samplerate) &&
                          find(file_name, "lame_set_num_channels", library->set_num_channels) &&
                          find(file_name, "lame_set_mode", library->set_mode) && find(file_name, "lame_set_brate", library->set_brate) &&
                          find(file_name, "lame_init_params", library->init_params) &&
                          find(file_name, "lame_encode_buffer", library->encode_buffer) &&
                          find(file_name, "lame_encode_flush", library->encode_flush) && find(file_name, "lame_close", library->close);
    // The table is handed out complete or not at all, so ex_lame checks the pointer once and never
    // the single entries.
    return complete ? library : nullptr;
}

ex_lame::ex_lame(std::shared_ptr<const lame_library> library) : library_(std::move(library)) {}

ex_lame::~ex_lame() { ex_lame_close(); }

int ex_lame::ex_lame_init(const std::string& mp3_path)
{
    // Ends a file still open from an earlier init; its result is lost here.
    ex_lame_close();
    failed_ = false;
    has_carry_ = false;
    if (!library_) return -1;
    lame_global_flags* flags = library_->init();
    if (!flags) return -1;
    // Kept before the settings are made, so that when a later step fails the next close still
    // frees the encoder.
    flags_ = flags;
    library_->set_in_samplerate(flags, kSampleRate);
    library_->set_num_channels(flags, 1);
    library_->set_mode(flags, MONO);
    library_->set_brate(flags, kBitRate);
    if (library_->init_params(flags) < 0) return -1;
    // Opened last, because "wb" empties an existing file: one at this path stays untouched when
    // the encoder cannot be set up.
    file_ = platform::open_stream(mp3_path, "wb");
    return file_ ? 0 : -1;
}

bool ex_lame::ex_lame_encode(const char* bytes, size_t count)
{
    if (!flags_ || !file_ || failed_) return false;
    std::vector<short> samples;
    samples.reserve(count / 2 + 1);
    size_t at = 0;
    auto sample = [](unsigned char low, unsigned char high) { return static_cast<short>(low | high << 8); };
    // The byte left over from the last block is the low half of this block's first sample. Blocks
    // of 3 and 5 bytes give 1 sample and then 3, with nothing lost between them.
    if (has_carry_ && count > 0) {
        samples.push_back(sample(carry_, static_cast<unsigned char>(bytes[0])));
        has_carry_ = false;
        at = 1;
    }
    for (; at + 1 < count; at += 2)
        samples.push_back(sample(static_cast<unsigned char>(bytes[at]), static_cast<unsigned char>(bytes[at + 1])));
    if (at < count) {
        carry_ = static_cast<unsigned char>(bytes[at]);
        has_carry_ = true;
    }
    // An empty block, or a single byte now held as the carry, is no failure.
    if (samples.empty()) return true;
    std::vector<unsigned char> out(output_bound(samples.size()));
    // The call takes a left and a right channel; the recording is mono, so both get the same
    // samples.
    const int made = library_->encode_buffer(static_cast<lame_global_flags*>(flags_), samples.data(), samples.data(),
                                             static_cast<int>(samples.size()), out.data(), static_cast<int>(out.size()));
    if (made < 0) failed_ = true;
    return !failed_ && write(out.data(), made);
}

bool ex_lame::ex_lame_close()
{
    if (!flags_ && !file_) return false;
    auto* flags = static_cast<lame_global_flags*>(flags_);
    // The encoder holds back its last frames until the flush, so they must be written before it is
    // closed. A carried odd byte is half a sample and is dropped.
    if (flags && file_ && !failed_) {
        std::vector<unsigned char> out(kFlushBytes);
        const int made = library_->encode_flush(flags, out.data(), static_cast<int>(out.size()));
        if (made < 0 || !write(out.data(), made)) failed_ = true;
    }
    if (flags) library_->close(flags);
    flags_ = nullptr;
    if (file_) {
        // Buffered data may reach the disk only now, so a full disk can first show up in either of
        // these calls.
        if (std::fflush(file_) != 0) failed_ = true;
        if (std::fclose(file_) != 0) failed_ = true;
        file_ = nullptr;
    } else {
        // An encoder without a file means that init stopped halfway, so the close reports failure.
        failed_ = true;
    }
    return !failed_;
}

bool ex_lame::write(const unsigned char* data, int length)
{
    if (length > 0 && std::fwrite(data, 1, static_cast<size_t>(length), file_) != static_cast<size_t>(length))
        failed_ = true;
    return !failed_;
}

}  // namespace quorvex

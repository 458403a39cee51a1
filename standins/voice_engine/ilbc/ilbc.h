#pragma once
// iLBC speech codec (RFC 3951): 20 ms and 30 ms frames of 8 kHz 16-bit speech.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ilbc {

enum class frame_mode { ms20 = 20, ms30 = 30 };

class encoder {
public:
    explicit encoder(frame_mode mode);
    ~encoder();
    encoder(encoder&&) noexcept;
    encoder& operator=(encoder&&) noexcept;

    int frame_samples() const;
    int frame_bytes() const;
    // Codes one frame of frame_samples() samples into frame_bytes() bytes.
    void encode(const int16_t* pcm, uint8_t* bytes);

private:
    struct state;
    std::unique_ptr<state> state_;
};

class decoder {
public:
    explicit decoder(frame_mode mode, bool enhancer = true);
    ~decoder();
    decoder(decoder&&) noexcept;
    decoder& operator=(decoder&&) noexcept;

    int frame_samples() const;
    // Decodes one frame into frame_samples() samples. Returns false, writing nothing, for a frame
    // of the wrong length or one the codec marks invalid; the caller then conceals.
    bool decode(const uint8_t* bytes, size_t length, int16_t* pcm);
    // Fills frame_samples() samples in place of a lost frame.
    void conceal(int16_t* pcm);

private:
    struct state;
    std::unique_ptr<state> state_;
};

}  // namespace ilbc

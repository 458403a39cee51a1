/*
 * Builds 8 kHz test signals, runs them through the iLBC encoder and decoder, and measures the
 * result. Samples travel as one flat vector cut into frames by position, so a frame's index gives
 * its place in both the PCM and the byte stream. Each coding run makes one codec object and feeds
 * it frames in order, letting its state carry from frame to frame. The measures take half-open
 * sample ranges, which callers must keep inside the vectors.
 */
#include "signals.h"

#include "support/goertzel.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "standins/voice_engine/ilbc/constants.h"
#include "standins/voice_engine/ilbc/filters.h"

namespace ilbc_test {

pcm tones(std::initializer_list<std::pair<double, double>> parts, int frames, int frame_samples) {
    pcm out(size_t(frames) * frame_samples);
    for (size_t i = 0; i < out.size(); ++i) {
        double v = 0;
        for (const auto& [frequency, amplitude] : parts)
            v += amplitude * std::sin(2 * pi * frequency * double(i) / rate);
        // Nothing clamps here, so the amplitudes together must stay within the 16-bit range.
        out[i] = int16_t(std::lround(v));
    }
    return out;
}

pcm voiced(double f0, int frames, int frame_samples) {
    pcm out(size_t(frames) * frame_samples);
    // Truncation shifts the pitch slightly: f0 = 150 gives 53 samples, about 150.9 Hz. An f0 above
    // the rate would give 0 and break the modulo below.
    const int period = int(rate / f0);
    // Two-pole resonance near 700 Hz makes the pulses sound like a vowel.
    const double r = 0.95, w = 2 * pi * 700 / rate;
    double y1 = 0, y2 = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double pulse = i % period == 0 ? 4000.0 : 0.0;
        const double y = pulse + 2 * r * std::cos(w) * y1 - r * r * y2;
        // The feedback keeps the unrounded, unclamped value, so clipping the output doesn't
        // disturb the resonance.
        y2 = y1;
        y1 = y;
        out[i] = int16_t(std::clamp(std::lround(y), -32768L, 32767L));
    }
    return out;
}

pcm speech(const std::string& folder, const std::string& text, int frame_samples) {
    const std::string wav = folder + "/speech.wav";
    const std::string raw = folder + "/speech.raw";
    const std::string make = "espeak-ng -w '" + wav + "' '" + text + "' && sox '" + wav +
                             "' -r 8000 -c 1 -b 16 -e signed-integer -t raw '" + raw + "'";
    if (std::system(make.c_str()) != 0) return {};
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    pcm out(bytes.size() / 2);
    std::copy_n(bytes.data(), out.size() * 2, reinterpret_cast<char*>(out.data()));
    // With 240-sample frames, 1000 samples become 5 frames (1200); an exact multiple gains one
    // whole frame of zeros.
    out.resize((out.size() / frame_samples + 1) * frame_samples, 0);
    return out;
}

std::vector<uint8_t> encode(ilbc::frame_mode mode, const pcm& in) {
    ilbc::encoder encoder(mode);
    // Integer division leaves a partial last frame unencoded.
    const size_t frames = in.size() / encoder.frame_samples();
    std::vector<uint8_t> out(frames * encoder.frame_bytes());
    for (size_t f = 0; f < frames; ++f)
        encoder.encode(&in[f * encoder.frame_samples()], &out[f * encoder.frame_bytes()]);
    return out;
}

pcm decode(ilbc::frame_mode mode, const std::vector<uint8_t>& stream, bool enhancer,
           const std::vector<int>& lost) {
    ilbc::decoder decoder(mode, enhancer);
    const size_t bytes = ilbc::encoder(mode).frame_bytes();
    const size_t frames = stream.size() / bytes;
    pcm out(frames * decoder.frame_samples());
    for (size_t f = 0; f < frames; ++f) {
        int16_t* frame = &out[f * decoder.frame_samples()];
        const bool drop = std::find(lost.begin(), lost.end(), int(f)) != lost.end();
        // A listed frame never reaches decode(); one that decode() rejects is concealed too, so
        // the output keeps its length.
        if (drop || !decoder.decode(&stream[f * bytes], bytes, frame)) decoder.conceal(frame);
    }
    return out;
}

double snr_db(const pcm& reference, const pcm& test, size_t from, size_t to, int delay) {
    double signal = 0, noise = 0;
    for (size_t i = from; i < to; ++i) {
        const double r = reference[i];
        const double t = test.at(i + delay);
        signal += r * r;
        noise += (r - t) * (r - t);
    }
    // The floor on noise keeps identical signals from dividing by zero.
    return 10 * std::log10(signal / std::max(noise, 1e-9));
}

double rms(const pcm& x, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(to - from));
}

double tone_share(const pcm& x, size_t from, size_t to, double frequency) {
    return ::tone_share(x.data() + from, to - from, frequency, rate);
}

pcm highpassed(const pcm& x) {
    ilbc::biquad in(ilbc::input_highpass), out(ilbc::output_highpass);
    pcm y(x.size());
    // Both filters carry state across samples, and rounding happens once, after the second.
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = int16_t(std::clamp(std::lround(out.step(in.step(x[i]))), -32768L, 32767L));
    return y;
}

}  // namespace ilbc_test

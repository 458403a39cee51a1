/*
 * Converts non-ASCII text between the two charsets through iconv. to_wire and wire_form return
 * ASCII input early; converted_from_wire makes no such test, because from_wire has already made
 * it. Each direction has its own thread-local converter, opened at the thread's first text that
 * needs it and reused until the thread ends.
 */
#include "service/protocol/wire_text.h"

#include <cerrno>
#include <iconv.h>

namespace quorvex::wire {
namespace {

constexpr char kWireCharset[] = "GB18030";
constexpr char kServiceCharset[] = "UTF-8";

// One conversion descriptor per thread and direction: iconv_t is not thread-safe, and opening
// one costs far more than a conversion.
class converter {
public:
    converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~converter()
    {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    converter(const converter&) = delete;
    converter& operator=(const converter&) = delete;

    std::string convert(const char* data, size_t size)
    {
        std::string out;
        // If the descriptor could not be opened, the bytes pass through unconverted.
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return std::string(data, size);
        // The descriptor is reused, so state left by the previous text is cleared first.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(data);
        size_t in_left = size;
        char chunk[256];
        while (in_left > 0) {
            char* outp = chunk;
            size_t out_left = sizeof chunk;
            const size_t rc = iconv(cd_, &in, &in_left, &outp, &out_left);
            out.append(chunk, sizeof chunk - out_left);
            // E2BIG only means chunk is full, and the loop goes on with the rest. Otherwise iconv
            // stopped at the bad sequence: UTF-8 bytes 61 FF 62 come out as a?b.
            if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
                out.push_back('?');  // invalid or cut-off sequence: replace one byte and go on
                ++in;
                --in_left;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return out;
    }

private:
    iconv_t cd_;
};

}  // namespace

std::string to_wire(const std::string& text)
{
    if (is_ascii(text.data(), text.size())) return text;
    thread_local converter c(kWireCharset, kServiceCharset);
    return c.convert(text.data(), text.size());
}

// The result refers to text or to spare, so both must outlive its use.
const std::string& wire_form(const std::string& text, std::string& spare)
{
    if (is_ascii(text.data(), text.size())) return text;
    spare = to_wire(text);
    return spare;
}

std::string converted_from_wire(const char* data, size_t size)
{
    thread_local converter c(kServiceCharset, kWireCharset);
    return c.convert(data, size);
}

}  // namespace quorvex::wire

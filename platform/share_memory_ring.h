#pragma once
// A ring of fixed-size frame slots in shared memory, written by one process and read by another (the
// service's video renderers write, the desktop's video window reads). Each slot has a flag byte that
// is the hand-over: the writer publishes a slot's length and payload before its flag (release), the
// reader takes them after seeing the flag (acquire) and clears it once copied.
//
// Layout: slot count flag bytes (0 empty, 1 full), then per slot an int32 length (little-endian) and
// the payload. The writer creates the memory exclusively, private to its user (0600), and removes its
// name when it closes; the reader opens only memory of its own user with exactly that layout.

#include <cstdint>
#include <mutex>
#include <string>

namespace platform {

class CShareMemoryRing {
public:
    CShareMemoryRing() = default;
    ~CShareMemoryRing();
    CShareMemoryRing(const CShareMemoryRing&) = delete;
    CShareMemoryRing& operator=(const CShareMemoryRing&) = delete;

    // A name nobody can guess, for a writer's new ring: "orvantel_ring_" and 32 random hex digits.
    static std::string unpredictable_name();

    // 0 when mapped, -1 otherwise (already open, bad sizes, a name that is not a plain word, no such
    // ring for a reader, a ring of that name already there for a writer).
    int32_t Open(bool reader, int32_t slot_count, int32_t slot_size, const std::string& name);
    // The length written, or -1: not open, a reader, too long, or the next slot not yet read.
    int32_t Write(const void* bytes, int32_t length);
    // The stored length of the slot read, or -1: not open, a writer, a null buffer, a buffer length
    // over the slot size, or the next slot empty. Copies buffer_length bytes of the payload.
    int32_t Read(void* buffer, int32_t buffer_length);
    // 0, or -1 when not open.
    int32_t Close();

    bool is_open() const { return view_ != nullptr; }
    static uint64_t section_size(int32_t slot_count, int32_t slot_size);

private:
    uint8_t* flag(int32_t slot) const { return view_ + slot; }
    uint8_t* slot_head(int32_t slot) const;

    std::mutex lock_;
    uint8_t* view_ = nullptr;
    uint64_t size_ = 0;
    std::string shm_name_;
    int32_t slot_count_ = 0;
    int32_t slot_size_ = 0;
    bool reader_ = false;
    int32_t write_index_ = 0;
    int32_t read_index_ = 0;
};

}  // namespace platform

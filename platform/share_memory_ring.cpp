/*
 * Moves frames from one process to another through a mapped ring without a lock shared between
 * them. Open maps the memory, Write fills the slot at write_index_ and sets its flag, Read copies
 * the slot at read_index_ and clears it, and each side steps its own index round the ring. The
 * mutex only orders the threads of one object; between the processes the flag bytes alone decide
 * who may touch a slot. Both sides must open with the same slot count and size.
 */
#include "platform/share_memory_ring.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

namespace platform {
namespace {

constexpr mode_t kPrivateMode = 0600;
constexpr size_t kNameBytes = 16;
constexpr size_t kMaxNameLength = 200;
constexpr uint8_t kEmpty = 0;
constexpr uint8_t kFull = 1;

bool plain_name(const std::string& name)
{
    if (name.empty() || name.size() > kMaxNameLength) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    return true;
}

void store_le32(uint8_t* p, int32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

int32_t load_le32(const uint8_t* p)
{
    return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

CShareMemoryRing::~CShareMemoryRing() { Close(); }

std::string CShareMemoryRing::unpredictable_name()
{
    unsigned char bytes[kNameBytes];
    size_t got = 0;
    // getrandom may be interrupted or return fewer bytes than asked, so the loop goes on until the
    // whole array is filled.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string name = "orvantel_ring_";
    for (unsigned char b : bytes) {
        name += digits[b >> 4];
        name += digits[b & 15];
    }
    return name;
}

// The 5 is one flag byte and four length bytes per slot: 4 slots of 100 bytes take 4 * 105 = 420
// bytes. The product is made in 64 bits, where two positive int32 values cannot overflow it.
uint64_t CShareMemoryRing::section_size(int32_t slot_count, int32_t slot_size)
{
    return static_cast<uint64_t>(slot_count) * (static_cast<uint64_t>(slot_size) + 5);
}

// Skips the flag bytes, then whole slots of length and payload: with 4 slots of 100 bytes, slot 2
// begins at 4 + 2 * 104 = 212.
uint8_t* CShareMemoryRing::slot_head(int32_t slot) const
{
    return view_ + slot_count_ + static_cast<uint64_t>(slot) * (static_cast<uint64_t>(slot_size_) + 4);
}

int32_t CShareMemoryRing::Open(bool reader, int32_t slot_count, int32_t slot_size, const std::string& name)
{
    const std::lock_guard<std::mutex> hold(lock_);
    if (view_ || slot_count < 1 || slot_size < 1 || !plain_name(name)) return -1;
    const std::string shm_name = "/" + name;
    const uint64_t size = section_size(slot_count, slot_size);
    // The reader needs write access too, because it clears the flags. O_EXCL makes a writer fail
    // on an existing name instead of sharing a ring with another writer.
    const int fd = reader ? shm_open(shm_name.c_str(), O_RDWR | O_NOFOLLOW, 0)
                          : shm_open(shm_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, kPrivateMode);
    if (fd < 0) return -1;
    bool usable = true;
    if (reader) {
        // Only our own user's ring, private, of the layout we expect.
        struct stat info {};
        usable = fstat(fd, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & 0077) == 0 &&
                 static_cast<uint64_t>(info.st_size) == size;
    } else {
        // fchmod sets the exact mode whatever the umask took away; ftruncate gives the new, empty
        // object its size.
        usable = fchmod(fd, kPrivateMode) == 0 && ftruncate(fd, static_cast<off_t>(size)) == 0;
    }
    // The mapping outlives the descriptor, which is closed straight after on success and failure
    // alike.
    void* view = usable ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (view == MAP_FAILED) {
        // Only the writer made the name, so only the writer removes it; left behind, it would make
        // the next exclusive create fail.
        if (!reader) shm_unlink(shm_name.c_str());
        return -1;
    }
    view_ = static_cast<uint8_t*>(view);
    size_ = size;
    slot_count_ = slot_count;
    slot_size_ = slot_size;
    reader_ = reader;
    // An empty name marks the reader, so that Close unlinks nothing for it.
    shm_name_ = reader ? std::string() : shm_name;
    if (!reader)
        for (int32_t i = 0; i < slot_count; ++i) __atomic_store_n(flag(i), kEmpty, __ATOMIC_RELEASE);
    write_index_ = read_index_ = 0;
    return 0;
}

int32_t CShareMemoryRing::Write(const void* bytes, int32_t length)
{
    const std::lock_guard<std::mutex> hold(lock_);
    if (!view_ || reader_ || length < 0 || length > slot_size_ || (!bytes && length > 0)) return -1;
    // A full slot is one the reader has not taken. The frame is refused and the index stays, so
    // unread frames are never overwritten.
    if (__atomic_load_n(flag(write_index_), __ATOMIC_ACQUIRE) == kFull) return -1;
    uint8_t* head = slot_head(write_index_);
    store_le32(head, length);
    if (length > 0) std::memcpy(head + 4, bytes, static_cast<size_t>(length));
    __atomic_store_n(flag(write_index_), kFull, __ATOMIC_RELEASE);
    write_index_ = (write_index_ + 1) % slot_count_;
    return length;
}

int32_t CShareMemoryRing::Read(void* buffer, int32_t buffer_length)
{
    const std::lock_guard<std::mutex> hold(lock_);
    if (!view_ || !reader_ || !buffer || buffer_length < 0 || buffer_length > slot_size_) return -1;
    if (__atomic_load_n(flag(read_index_), __ATOMIC_ACQUIRE) != kFull) return -1;
    const uint8_t* head = slot_head(read_index_);
    std::memcpy(buffer, head + 4, static_cast<size_t>(buffer_length));
    // The length is taken before the flag is cleared: after that the writer may fill the slot
    // again.
    const int32_t stored = load_le32(head);
    __atomic_store_n(flag(read_index_), kEmpty, __ATOMIC_RELEASE);
    read_index_ = (read_index_ + 1) % slot_count_;
    return stored;
}

int32_t CShareMemoryRing::Close()
{
    const std::lock_guard<std::mutex> hold(lock_);
    if (!view_) return -1;
    munmap(view_, size_);
    if (!shm_name_.empty()) shm_unlink(shm_name_.c_str());
    view_ = nullptr;
    size_ = 0;
    shm_name_.clear();
    slot_count_ = slot_size_ = 0;
    return 0;
}

}  // namespace platform

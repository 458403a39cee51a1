/*
 * Drives the two ends of a named shared-memory ring, a writer that creates it and a reader that
 * joins it. The writer has to open first, and the reader has to give the same slot count and slot
 * size. Two tests keep both ends in one process and check order, limits and roles through the
 * returned lengths, with -1 for a refusal. The last one forks, so the reader runs beside the
 * writer and reports through its exit status.
 */
#include "platform/share_memory_ring.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

using platform::CShareMemoryRing;

namespace {

// Small enough that one frame per slot fills the ring at once, which makes the full and empty
// cases exact.
constexpr int32_t kSlots = 5;
constexpr int32_t kSlotSize = 64;

std::vector<char> frame(int32_t length, char fill) { return std::vector<char>(static_cast<size_t>(length), fill); }

}  // namespace

TEST(ShareMemoryRing, FiveSlotsFillThenDrainInOrder)
{
    const std::string name = CShareMemoryRing::unpredictable_name();
    CShareMemoryRing writer, reader;
    EXPECT_EQ(reader.Open(true, kSlots, kSlotSize, name), -1);  // nothing written yet
    ASSERT_EQ(writer.Open(false, kSlots, kSlotSize, name), 0);
    ASSERT_EQ(reader.Open(true, kSlots, kSlotSize, name), 0);
    // The second round writes into slots that were already used and drained, so a slot that was
    // not released by its read would fail here.
    for (int round = 0; round < 2; ++round) {
        // Each frame has its own length and fill, from 10 bytes of 'a' to 14 bytes of 'e', so a
        // swapped or stale slot shows.
        for (int i = 0; i < kSlots; ++i) EXPECT_EQ(writer.Write(frame(10 + i, char('a' + i)).data(), 10 + i), 10 + i);
        EXPECT_EQ(writer.Write(frame(1, 'x').data(), 1), -1);  // the sixth finds the ring full
        std::vector<char> buffer(kSlotSize);
        for (int i = 0; i < kSlots; ++i) {
            ASSERT_EQ(reader.Read(buffer.data(), kSlotSize), 10 + i);
            EXPECT_EQ(buffer[0], char('a' + i));
        }
        EXPECT_EQ(reader.Read(buffer.data(), kSlotSize), -1);  // empty; both indices are back at slot 0
    }
    EXPECT_EQ(writer.Close(), 0);
    EXPECT_EQ(writer.Close(), -1);
}

TEST(ShareMemoryRing, SizesAndRolesAreChecked)
{
    const std::string name = CShareMemoryRing::unpredictable_name();
    CShareMemoryRing writer, reader, second;
    EXPECT_EQ(writer.Open(false, 0, kSlotSize, name), -1);
    EXPECT_EQ(writer.Open(false, kSlots, 0, name), -1);
    EXPECT_EQ(writer.Open(false, kSlots, kSlotSize, "../etc/x"), -1);
    ASSERT_EQ(writer.Open(false, kSlots, kSlotSize, name), 0);
    EXPECT_EQ(writer.Open(false, kSlots, kSlotSize, name), -1);  // already open
    EXPECT_EQ(second.Open(false, kSlots, kSlotSize, name), -1);  // a second writer cannot take the name over
    EXPECT_EQ(reader.Open(true, kSlots, kSlotSize + 1, name), -1);  // another layout
    ASSERT_EQ(reader.Open(true, kSlots, kSlotSize, name), 0);

    EXPECT_EQ(writer.Write(frame(kSlotSize + 1, 'z').data(), kSlotSize + 1), -1);
    // A frame of exactly the slot size, 64 bytes, still fits; 65 was refused just above.
    EXPECT_EQ(writer.Write(frame(kSlotSize, 'z').data(), kSlotSize), kSlotSize);
    std::vector<char> buffer(kSlotSize + 1);
    EXPECT_EQ(reader.Read(buffer.data(), kSlotSize + 1), -1);  // a buffer over the slot size, though a slot is full
    EXPECT_EQ(reader.Read(nullptr, kSlotSize), -1);
    EXPECT_EQ(reader.Write(buffer.data(), 1), -1);
    EXPECT_EQ(writer.Read(buffer.data(), kSlotSize), -1);
    // The refused calls above must not have consumed the frame: it is still there at its full
    // length.
    EXPECT_EQ(reader.Read(buffer.data(), kSlotSize), kSlotSize);

    struct stat info {};
    const int fd = shm_open(("/" + name).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fstat(fd, &info), 0);
    close(fd);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(static_cast<uint64_t>(info.st_size), CShareMemoryRing::section_size(kSlots, kSlotSize));
    EXPECT_NE(CShareMemoryRing::unpredictable_name(), name);
}

// The reader lives in another process and takes frames while the writer goes on: every frame arrives
// whole and in order (the flag is published after the payload).
TEST(ShareMemoryRing, AReaderInAChildProcessTakesEveryFrameWhole)
{
    constexpr int kFrames = 2000;
    constexpr int32_t kBig = 256 * 1024;
    const std::string name = CShareMemoryRing::unpredictable_name();
    CShareMemoryRing writer;
    // Opened before the fork, so that the name already exists when the child's reader opens it.
    ASSERT_EQ(writer.Open(false, kSlots, kBig, name), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CShareMemoryRing reader;
        if (reader.Open(true, kSlots, kBig, name) != 0) _exit(2);
        std::vector<unsigned char> buffer(kBig);
        for (int n = 0; n < kFrames;) {
            const int32_t got = reader.Read(buffer.data(), kBig);
            // Nothing is ready yet, so the child polls again for the same n.
            if (got < 0) continue;
            const unsigned char fill = static_cast<unsigned char>(n);
            // Length and fill both follow from n: frame 300 has 262144 - 6 = 262138 bytes of value
            // 44 (300 mod 256). Checking the last byte as well as the first catches a payload that
            // was published before it was complete.
            if (got != kBig - n % 7 || buffer[0] != fill || buffer[static_cast<size_t>(got) - 1] != fill) _exit(3);
            ++n;
        }
        // _exit skips destructors and exit handlers, so the child does not tear down the writer
        // and test state it inherited.
        _exit(0);
    }
    std::vector<unsigned char> payload(kBig);
    for (int n = 0; n < kFrames;) {
        std::fill(payload.begin(), payload.end(), static_cast<unsigned char>(n));
        // A full ring refuses the frame; n stays put and the same frame is tried again, so none is
        // skipped.
        if (writer.Write(payload.data(), kBig - n % 7) >= 0) ++n;
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

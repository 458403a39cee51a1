/*
 * Checks the foundation helpers one after another, from digest, cipher, scrambler and Base64 to
 * folders, processes, the instance lock and the stoppable thread. The digest and the cipher are
 * held against published vectors, the others against round trips or exact values. The last three
 * tests work with a real child process or thread: they wait until it has reached the state the
 * check needs, then end it and collect it.
 */
#include "desktop/foundation/Des.h"
#include "desktop/foundation/Md5.h"
#include "desktop/foundation/SingleInstanceLock.h"
#include "desktop/foundation/StoppableThread.h"
#include "desktop/foundation/Utilities.h"

#include "platform/process.h"
#include "platform/test_support.h"
#include "service/foundation/base64.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    // The byte is read as unsigned, since a negative char, such as 0x85 where char is signed,
    // would index in front of the digits.
    for (unsigned char b : bytes) text += std::string{digits[b >> 4], digits[b & 15]};
    return text;
}

std::string Bytes(const std::string& hex)
{
    std::string bytes;
    // Two digits make a byte, so "85E8" gives 0x85 and 0xE8. A single digit left at the end is
    // ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

TEST(Md5, RfcSuiteInUpperCase)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"}};
    // One object serves all the vectors, so each call must start from a fresh state.
    MD5 md5;
    char out[MD5::kOutputSize];
    for (const auto& [text, digest] : vectors) {
        EXPECT_EQ(md5.HashToHex(text, out), 1);
        EXPECT_STREQ(out, digest) << text;
    }
    // An empty text is refused with 0 and an empty string, not answered with the digest MD5
    // defines for empty input.
    EXPECT_EQ(md5.HashToHex("", out), 0);
    EXPECT_STREQ(out, "");
}

TEST(Des, Fips46Vectors)
{
    struct Vector {
        const char *key, *plain, *cipher;
    };
    // The worked example of FIPS 46-3's validation literature and two of the NBS known-answer vectors.
    const Vector vectors[] = {{"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
                              {"0101010101010101", "95F8A5E5DD31D900", "8000000000000000"},
                              {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"}};
    for (const Vector& v : vectors) {
        const std::string key = Bytes(v.key);
        const CDES des(reinterpret_cast<const uint8_t*>(key.data()));
        // Each plain text is exactly one block of 8 bytes, so the padding adds nothing and the
        // result can be compared as it is.
        EXPECT_EQ(Hex(des.Encrypt(Bytes(v.plain), CDES::Padding::Zeros)), v.cipher) << v.key;
        EXPECT_EQ(Hex(des.Decrypt(Bytes(v.cipher))), v.plain) << v.key;
    }
}

TEST(Des, PaddingsAndBase64Reading)
{
    // Only a pointer is passed on, without a length, so the key must hold the 8 bytes that DES
    // needs.
    const std::string key = "8bytekey";
    const CDES des(reinterpret_cast<const uint8_t*>(key.data()));
    EXPECT_EQ(des.Encrypt("12345678", CDES::Padding::Zeros).size(), 8u);
    // PKCS7 adds a whole block to a text that already fills one, so 8 bytes become 16, while zero
    // padding adds nothing.
    EXPECT_EQ(des.Encrypt("12345678", CDES::Padding::Pkcs7).size(), 16u);
    // Decrypt leaves the padding in place. The expected string needs its length, or it would end
    // at the first zero.
    EXPECT_EQ(des.Decrypt(des.Encrypt("abc", CDES::Padding::OneThenZeros)), std::string("abc\x80\0\0\0\0", 8));

    const std::string cipher = des.Encrypt("legacy value", CDES::Padding::Zeros);
    // Base64 makes 4 characters of 3 bytes: the 12 bytes of text are 16 when encrypted and 24 when
    // encoded, which fits into 16 * 2 + 4 = 36.
    std::vector<char> text(cipher.size() * 2 + 4);
    quorvex::base64_encode(text.data(), cipher.data(), static_cast<int>(cipher.size()));
    // The four zeros of padding are gone here, unlike after a plain Decrypt.
    EXPECT_EQ(Base64DesDecrypt(text.data(), key), "legacy value");
    EXPECT_EQ(Base64DesDecrypt("YWJj", key), "");  // 3 bytes: not whole blocks
}

TEST(Scrambler, RoundTripsEveryByteAndRestartsTheKeyAt45)
{
    // 300 bytes hold each byte value, zero included, and run well past the point where the key
    // starts again.
    std::string all(300, '\0');
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<char>(i);
    std::vector<char> scrambled(all.size() + 1), back(all.size() + 1);
    const int32_t n = static_cast<int32_t>(all.size());
    EXPECT_EQ(ScrambleText(all.data(), n, scrambled.data()), n);
    EXPECT_EQ(UnscrambleText(scrambled.data(), n, back.data()), n);
    EXPECT_EQ(std::string(back.data(), all.size()), all);

    // With equal input bytes, equal output at 0 and 45 shows that both places met the same part of
    // the key.
    const std::string same(46, 'x');
    std::vector<char> out(47);
    ScrambleText(same.data(), 46, out.data());
    EXPECT_EQ(out[0], out[45]);
}

TEST(Base64, PadsAndAlphabet)
{
    char out[16];
    EXPECT_EQ(Base64Decode(out, "QQ==", 0), 1);
    EXPECT_EQ(out[0], 'A');
    // Empty input still writes a closing zero, so the 'A' from the call before is gone.
    EXPECT_EQ(Base64Decode(out, "", 0), 0);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(Base64CharValue('+'), 62);
    EXPECT_EQ(Base64CharValue('/'), 63);
    EXPECT_EQ(Base64CharValue('='), -1);
}

TEST(Utilities, SmallConversions)
{
    EXPECT_TRUE(IsMobileNumber("13800138000"));
    EXPECT_FALSE(IsMobileNumber("23800138000"));
    EXPECT_FALSE(IsMobileNumber("1380013800"));
    EXPECT_EQ(IntToString(-42), "-42");
    // Counts the steps forward on a ring of 399: from 10 to 5 it goes round, 5 - 10 + 399 = 394.
    EXPECT_EQ(RingDistance399(10, 5), 394);
    EXPECT_EQ(RingDistance399(5, 10), 5);
    EXPECT_EQ(Utf8ToAnsi("中文"), "中文");
}

TEST(Utilities, CreateDirectoryTreeMakesPrivateFolders)
{
    test_support::temp_dir dir;
    const std::string path = dir.path() + "/a/b/c/";
    EXPECT_TRUE(CreateDirectoryTree(path));
    // A tree that already exists counts as success, with or without the slash at the end.
    EXPECT_TRUE(CreateDirectoryTree(dir.path() + "/a/b/c"));
    struct stat st;
    ASSERT_EQ(::stat((dir.path() + "/a/b").c_str(), &st), 0);
    // Looks at a folder in the middle of the path, so parents made on the way must be closed to
    // other users as well.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(GetModulePath().back(), '/');
    EXPECT_EQ(GetModulePath(), GetAppDirectory() + "/");
}

TEST(Utilities, KillProcessByNameEndsOnlyThatProgramWhateverTheCase)
{
    test_support::temp_dir dir;
    // The process id makes the name unique, so that killing by name hits only this copy of sleep.
    const std::string name = "orvsleeper" + std::to_string(::getpid());
    const std::string program = dir.path() + "/" + name;
    std::filesystem::copy_file("/bin/sleep", program);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must never return into the test framework; if exec fails, _exit ends it without
    // running the exit handlers copied from the parent.
    if (child == 0) {
        ::execl(program.c_str(), name.c_str(), "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Wait until the child runs the program, not the copy of this one that fork made.
    const std::string exe = "/proc/" + std::to_string(child) + "/exe";
    for (int i = 0; i < 500 && std::filesystem::read_symlink(exe).filename() != name; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(KillProcessByName(upper));
    int status = 0;
    // Until it is waited for, the ended child stays in the process table. Collecting it clears the
    // name for the last check and gives the signal that ended it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_FALSE(KillProcessByName(upper));
}

// Another desktop on the folder, in another session (another runtime folder, as an ssh login has), is
// found all the same; once it has ended the lock is free. Here a shell holds the lock and its running
// mark as a running desktop does (the system's flock takes them for it).
TEST(SingleInstanceLock, OneHolderPerFolderWhateverTheSession)
{
    test_support::temp_dir folder;
    test_support::temp_dir session;
    const std::string lock = folder.path() + "/ORVANTEL_TEST_INSTANCE.lock";
    const std::string running = folder.path() + "/ORVANTEL_TEST_INSTANCE.running.lock";
    // sh -c takes the two paths as $0 and $1. An flock lock belongs to the open file, so it
    // outlasts the flock command and the exec of sleep and goes when the holder ends.
    const pid_t holder = platform::spawn(
        "/bin/sh", {"sh", "-c", "exec 8>\"$0\" 9>\"$1\" && flock 8 && flock 9 && exec sleep 60", lock, running},
        platform::environment_with({}));
    // With a pid of 0 or below, the kill further down would signal a group of processes instead of
    // one.
    ASSERT_GT(holder, 0);
    // Once the shell runs sleep, its flock commands have ended: the holder alone holds both files.
    for (int i = 0; i < 1000 && platform::program_name(holder) != "sleep"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(platform::program_name(holder), "sleep");

    // Points to an empty runtime folder, so the refusal has to come from the lock files in the
    // shared folder.
    test_support::scoped_env runtime("XDG_RUNTIME_DIR", session.path().c_str());
    CSingleInstanceLock second(folder.path());
    EXPECT_FALSE(second.Lock("ORVANTEL_TEST_INSTANCE"));
    EXPECT_EQ(second.Refused(), CSingleInstanceLock::Refusal::kHolderUnreachable);

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The holder has been waited for, so its locks are gone, and an object refused once can try
    // again.
    EXPECT_TRUE(second.Lock("ORVANTEL_TEST_INSTANCE"));
}

TEST(StoppableThread, StopsByItsFlagAndIsJoined)
{
    std::atomic<int> laps{0};
    std::atomic<bool> returned{false};
    // Declared after the two atomics its function uses by reference, so it is destroyed before
    // them.
    CStoppableThread thread;
    thread.Start([&](const std::atomic<bool>& stop) {
        while (!stop) {
            ++laps;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        returned = true;
    });
    while (laps < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Must set the flag and wait for the end. The function sets returned after its loop, so
    // finding it true here shows that it ran to its end.
    TerminateThreadSafely(thread);
    EXPECT_TRUE(returned);
    EXPECT_FALSE(thread.Running());
}

}  // namespace

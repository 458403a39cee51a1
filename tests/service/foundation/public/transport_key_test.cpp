/*
 * Checks where the transport key file is looked for, which files are accepted, and how the
 * process-wide key follows them. The fixture gives each case its own temporary folder and clears
 * the environment variable that would redirect the path. Cases then write a file with chosen bytes
 * and mode, load it, and compare the key and the log. The last case changes the process key and
 * ends by putting the built-in one back.
 */
#include "service/foundation/public/TransportKey.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using quorvex::transport_key;

const transport_key kFileKey = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};

class TransportKeyFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, since mkdtemp puts the final name in place of the X letters.
        char pattern[] = "/tmp/transport_key_test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        ::unsetenv("ORVANTEL_TRANSPORT_KEY_FILE");
    }
    // Tries both unlink and rmdir on the key path, because one case makes a folder there; the call
    // that does not fit simply fails. The outer folder goes last, as rmdir needs it empty.
    void TearDown() override
    {
        ::unlink(path().c_str());
        ::rmdir(path().c_str());
        ::rmdir(folder_.c_str());
    }

    std::string path() const { return folder_ + "/transport.key"; }

    void write_key_file(const std::string& bytes, mode_t mode) const
    {
        const int fd = ::open(path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
        // Sets the exact mode, which open() cannot promise: its mode is cut by the umask and
        // ignored for a file that already exists.
        ASSERT_EQ(::chmod(path().c_str(), mode), 0);
    }

    static std::string key_bytes(const transport_key& key) { return std::string(key.begin(), key.end()); }

    std::string folder_;
};

TEST_F(TransportKeyFile, LivesInTheDataFolderUnlessTheEnvironmentNamesAnother)
{
    EXPECT_EQ(quorvex::transport_key_file("/data"), "/data/transport.key");
    ::setenv("ORVANTEL_TRANSPORT_KEY_FILE", "/elsewhere/key", 1);
    EXPECT_EQ(quorvex::transport_key_file("/data"), "/elsewhere/key");
    ::setenv("ORVANTEL_TRANSPORT_KEY_FILE", "", 1);
    EXPECT_EQ(quorvex::transport_key_file("/data"), "/data/transport.key");
    ::unsetenv("ORVANTEL_TRANSPORT_KEY_FILE");
}

TEST_F(TransportKeyFile, MissingFileGivesTheBuiltInKey)
{
    // Starts from the file key, so a match with the built-in one shows that the load wrote it.
    transport_key key = kFileKey;
    EXPECT_TRUE(quorvex::load_transport_key(path(), key));
    EXPECT_EQ(key, quorvex::default_transport_key());
}

TEST_F(TransportKeyFile, OwnerOnlyFileOfSixteenBytesIsRead)
{
    write_key_file(key_bytes(kFileKey), 0600);
    log_capture log;
    transport_key key{};
    EXPECT_TRUE(quorvex::load_transport_key(path(), key));
    EXPECT_EQ(key, kFileKey);
    EXPECT_EQ(log.lines().find(key_bytes(kFileKey)), std::string::npos);
}

TEST_F(TransportKeyFile, UnsafeOrMalformedFilesAreRefused)
{
    struct {
        const char* what;
        std::string bytes;
        mode_t mode;
    } const cases[] = {
        {"others may read", key_bytes(kFileKey), 0644},
        {"the group may read", key_bytes(kFileKey), 0640},
        {"others may write", key_bytes(kFileKey), 0602},
        {"too short", key_bytes(kFileKey).substr(0, 15), 0600},
        {"too long", key_bytes(kFileKey) + "x", 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_key_file(c.bytes, c.mode);
        log_capture log;
        // Preset to the built-in key, to show that a refusal leaves the caller's key as it was.
        transport_key key = quorvex::default_transport_key();
        EXPECT_FALSE(quorvex::load_transport_key(path(), key));
        EXPECT_EQ(key, quorvex::default_transport_key());
        EXPECT_NE(log.lines().find("refused"), std::string::npos);
        // Searches for the first 15 bytes, because the short file holds no more than that.
        EXPECT_EQ(log.lines().find(key_bytes(kFileKey).substr(0, 15)), std::string::npos);
        ::unlink(path().c_str());
    }
    // A folder must be refused, not mistaken for a missing file, which would succeed with the
    // built-in key.
    ASSERT_EQ(::mkdir(path().c_str(), 0700), 0);
    transport_key key{};
    EXPECT_FALSE(quorvex::load_transport_key(path(), key));
}

TEST_F(TransportKeyFile, InitSetsTheProcessKeyAndKeepsItOnRefusal)
{
    write_key_file(key_bytes(kFileKey), 0600);
    ASSERT_TRUE(quorvex::init_transport_key(folder_));
    EXPECT_EQ(quorvex::process_transport_key(), kFileKey);

    // Only the mode changes, so the refusal rests on it alone.
    ASSERT_EQ(::chmod(path().c_str(), 0644), 0);
    EXPECT_FALSE(quorvex::init_transport_key(folder_));
    EXPECT_EQ(quorvex::process_transport_key(), kFileKey);

    ::unlink(path().c_str());
    // A missing file is no refusal: the call succeeds and replaces the key held so far.
    ASSERT_TRUE(quorvex::init_transport_key(folder_));
    EXPECT_EQ(quorvex::process_transport_key(), quorvex::default_transport_key());
}

}  // namespace

// The payload reader against archives that minizip writes here, some of them patched afterwards.

#include "installer/model/CUnzipFile.h"
#include "installer_fixture.h"

#include <cstring>

using namespace installer_test;

namespace {

// Feeds damaged, truncated and unusual archives to the zip reader and checks the code it raises,
// the bytes it extracts and the entry it is left on. Patches find their target by walking the
// archive: the last end record signature gives the central directory's offset, and the first
// central header gives the local header's. That walk reads the bytes as they stand, so it needs an
// archive with nothing in front and those offsets still intact. Most tests then drive the reader
// directly, while the damage table goes through one helper that turns an exception into a plain
// code.
size_t EndRecord(const std::string& bytes) { return bytes.rfind(std::string("PK\x05\x06", 4)); }
uint32_t Le32(const std::string& b, size_t at)
{
    // Each byte goes through uint8_t first, since a negative char would smear sign bits over the
    // higher bytes. The top byte is widened to uint32_t so that shifting it by 24 cannot overflow
    // an int.
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
void Put16(std::string& b, size_t at, uint16_t v)
{
    // Low byte first, as zip stores its numbers: 7000 (0x1B58) is written as 58 1B.
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}
size_t CentralHeader(const std::string& b) { return Le32(b, EndRecord(b) + 16); }
size_t LocalHeader(const std::string& b) { return Le32(b, CentralHeader(b) + 42); }

// The code the reader raises while opening the archive and reading its first entry whole; 0 for none.
int ReadFirstEntry(const std::string& path)
{
    try {
        CUnzipFile zip;
        zip.Open(path);
        if (zip.EntryCount() == 0) return 0;
        zip.OpenCurrentFile();
        char buffer[4096];
        // The table's 6000-byte entry does not fit the buffer, so it takes more than one read.
        // Reading to the end and closing both stay inside the try, so a checksum error counts
        // whichever of them raises it.
        while (zip.ReadCurrentFile(buffer, sizeof buffer) > 0) {
        }
        zip.CloseCurrentFile();
        return 0;
    } catch (const CZipException& e) {
        return e.Code();
    }
}

struct Damage {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*patch)(std::string& bytes);
    int code;
};

TEST(ZipReader, RaisesTheCodeOfEachDamage)
{
    const Damage cases[] = {
        {"intact", [](std::string&) {}, 0},
        {"no end record", [](std::string& b) { b.erase(EndRecord(b)); }, CZipException::kBadArchive},
        {"end record beyond the last 65535 bytes", [](std::string& b) { b += std::string(70000, 'x'); },
         CZipException::kBadArchive},
        {"two disks", [](std::string& b) { Put16(b, EndRecord(b) + 4, 1); }, CZipException::kBadArchive},
        {"entry counts differ", [](std::string& b) { Put16(b, EndRecord(b) + 8, 2); }, CZipException::kBadArchive},
        {"method 12 (bzip2)",
         [](std::string& b) {
             // Both headers get the same method, so the refusal is about the method itself and not
             // about headers that disagree, which is the next case.
             Put16(b, CentralHeader(b) + 10, 12);
             Put16(b, LocalHeader(b) + 8, 12);
         },
         CZipException::kBadArchive},
        {"local method differs", [](std::string& b) { Put16(b, LocalHeader(b) + 8, 8); }, CZipException::kBadArchive},
        {"central signature", [](std::string& b) { b[CentralHeader(b)] = 'X'; }, CZipException::kBadArchive},
        {"corrupted data, so the CRC differs",
         [](std::string& b) { b[LocalHeader(b) + 30 + 5 + 10] ^= 0x01; }, CZipException::kCrcError},
    };
    TempDir dir;
    MakeZip(dir / "good.zip", {{"a.txt", std::string(3000, 'a') + std::string(3000, 'b'), 0}});
    const std::string good = ReadAll(dir / "good.zip");
    for (const Damage& c : cases) {
        // A fresh copy for each case, so that damage does not add up.
        std::string bytes = good;
        c.patch(bytes);
        WriteAll(dir / "case.zip", bytes);
        EXPECT_EQ(ReadFirstEntry(dir / "case.zip"), c.code) << c.what;
    }
}

// Sizes that promise more than the data holds: the entry is refused, never written out as whole.
TEST(ZipReader, RefusesAnEntryShorterThanItsDeclaredSize)
{
    TempDir dir;
    const std::string data = std::string(3000, 'a') + std::string(3000, 'b');
    for (const int method : {0, Z_DEFLATED}) {
        SCOPED_TRACE(method);
        MakeZip(dir / "good.zip", {{"a.txt", data, method}});
        std::string bytes = ReadAll(dir / "good.zip");
        // 6000 + 1000 = 7000 still fits 16 bits, so patching the low half of the four-byte size
        // field is enough. Both headers get the same value, which leaves the missing data as the
        // only thing wrong.
        const uint32_t longer = static_cast<uint32_t>(data.size()) + 1000;
        Put16(bytes, CentralHeader(bytes) + 24, static_cast<uint16_t>(longer));
        Put16(bytes, LocalHeader(bytes) + 22, static_cast<uint16_t>(longer));
        WriteAll(dir / "short.zip", bytes);
        CUnzipFile zip;
        zip.Open(dir / "short.zip");
        try {
            zip.ExtractCurrentFile(dir / "out", "a.txt");
            ADD_FAILURE() << "a short entry was extracted";
        } catch (const CZipException& e) {
            EXPECT_EQ(e.Code(), CZipException::kBadArchive);
        }
    }
}

TEST(ZipReader, CausesFollowTheCodes)
{
    // Causes 2 to 12 follow the order of the list, not the value of the code, and -7 gives 1, so
    // the pairs are spelled out.
    const std::pair<int, int> table[] = {{1, 2},  {2, 3},  {-1, 4},   {-2, 5},   {-3, 6},  {-4, 7},
                                         {-5, 8}, {-6, 9}, {-102, 10}, {-103, 11}, {-105, 12}, {-7, 1}};
    for (const auto& [code, cause] : table) EXPECT_EQ(CZipException(code, "x").Cause(), cause) << code;
}

TEST(ZipReader, OpensArchivesAtTheEdgesOfTheFormat)
{
    TempDir dir;
    // An empty archive is a valid, empty payload.
    MakeZip(dir / "empty.zip", {});
    CUnzipFile empty;
    empty.Open(dir / "empty.zip");
    EXPECT_EQ(empty.EntryCount(), 0u);
    // With no entries, moving on and searching answer false instead of throwing.
    EXPECT_FALSE(empty.GoToNextFile());
    EXPECT_FALSE(empty.LocateFile("install.xml", false));

    // A comment of 65535 bytes.
    const std::string comment(65535, 'c');
    // The longest comment its 16-bit length field can state. The 22-byte end record then starts
    // 65557 bytes before the end of the file, and the reader has to look back that far.
    MakeZip(dir / "comment.zip", {{"x", "hello"}}, comment.c_str());
    EXPECT_EQ(ReadFirstEntry(dir / "comment.zip"), 0);

    // Bytes in front of the archive, as a self-extracting stub has them.
    MakeZip(dir / "plain.zip", {{"x", "payload"}});
    // The offsets inside the archive still count from its own first byte, so here each is 5000 too
    // small and the reader has to make up the difference.
    WriteAll(dir / "stub.zip", std::string(5000, 'S') + ReadAll(dir / "plain.zip"));
    CUnzipFile stub;
    stub.Open(dir / "stub.zip");
    EXPECT_TRUE(stub.ExtractCurrentFile(dir / "out", "x"));
    EXPECT_EQ(ReadAll(dir / "out"), "payload");
}

TEST(ZipReader, ExtractsByNameInAnyCaseAndKeepsTheCurrentEntryOtherwise)
{
    TempDir dir;
    const std::string block(2048, 'q');
    MakeZip(dir / "a.zip", {{"first.txt", "1"}, {"Bin/Data.bin", block, 0}, {"last.txt", "3"}});
    CUnzipFile zip;
    zip.Open(dir / "a.zip");
    zip.Open(dir / "stub-that-does-not-exist.zip");  // an open archive stays open and current
    EXPECT_TRUE(zip.ExtractCurrentFile(dir / "data", "bin/data.BIN"));
    EXPECT_EQ(ReadAll(dir / "data"), block);

    ASSERT_TRUE(zip.LocateFile("last.txt", true));
    // The flag asks for an exact-case match. The failed search must leave last.txt current, which
    // the next line checks.
    EXPECT_FALSE(zip.LocateFile("LAST.txt", true));
    EXPECT_EQ(zip.CurrentName(), "last.txt");
    EXPECT_FALSE(zip.ExtractCurrentFile(dir / "none", "missing"));
    // A name that is not found must not leave an empty output file behind.
    EXPECT_FALSE(fs::exists(dir / "none"));

    const std::string longName(256, 'n');
    try {
        // Too long a name to search for is an error, not a plain "not found"; 255 characters are
        // still accepted, as the long-name test shows.
        zip.LocateFile(longName, false);
        ADD_FAILURE() << "a 256-byte name is refused";
    } catch (const CZipException& e) {
        EXPECT_EQ(e.Code(), CZipException::kBadParameter);
    }
}

TEST(ZipReader, ReadsStoredNamesOfAnyLengthBounded)
{
    TempDir dir;
    const std::string longName = std::string(300, 'L') + ".txt";
    MakeZip(dir / "long.zip", {{longName, "long"}, {"short", "s"}});
    CUnzipFile zip;
    zip.Open(dir / "long.zip");
    char name[256];
    // The filler would show any byte the reader left unwritten.
    std::memset(name, '#', sizeof name);
    ZipEntryInfo info;
    zip.GetCurrentFileInfo(&info, name, sizeof name);
    // The full stored length, 304, although the buffer takes only 256 bytes; a caller can tell
    // from it that the name was cut.
    EXPECT_EQ(info.nameLength, longName.size());
    EXPECT_EQ(std::string(name, sizeof name), longName.substr(0, 256));  // filled, not terminated
    EXPECT_EQ(zip.CurrentName(), longName);
    EXPECT_FALSE(zip.LocateFile(longName.substr(0, 255), false));  // a cut name is not the stored name
    EXPECT_TRUE(zip.LocateFile("short", true));
}

TEST(ZipReader, OpeningAnEntryNeedsACurrentOne)
{
    CUnzipFile zip;
    EXPECT_THROW(zip.OpenCurrentFile(), CZipException);
    char b[4];
    EXPECT_THROW(zip.ReadCurrentFile(b, sizeof b), CZipException);
    // With no archive open a missing file throws, unlike the second Open in the extraction test,
    // which keeps the archive it already has.
    EXPECT_THROW(zip.Open("/nonexistent/payload.zip"), CZipFileException);
}

}  // namespace

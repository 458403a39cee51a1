/*
 * Tests packing and unpacking of cabinet files against the separate gcab program, so that neither
 * direction is checked only by its own counterpart. Each fixture test works in a fresh temporary
 * folder, with sources under "in" and results under "out". Several tests alter a cabinet's bytes
 * or plant links in "out" to see that extraction writes nothing outside that folder. The last test
 * checks the normalising of entry names directly, without any files.
 */
#include "desktop/foundation/CCabinet.h"
#include "desktop/foundation/cabinet_reader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using tambra::CCabinet;

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool exists(const std::string& path)
{
    // lstat looks at the link itself, so a symbolic link counts as existing even when its target
    // does not.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Runs the gcab program (the independent cabinet tool) in folder.
int gcab(const std::string& folder, const std::string& arguments)
{
    // The result is 0 only when both the change of folder and gcab succeed, so callers compare it
    // with 0.
    return std::system(("cd '" + folder + "' && gcab " + arguments + " >/dev/null 2>&1").c_str());
}

// Same-length replacement of an entry name inside a cabinet's bytes (names are not checksummed).
void rename_entry(const std::string& cab, const std::string& from, const std::string& to)
{
    std::string bytes = read_file(cab);
    const size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    // Equal lengths keep the offsets stored in the cabinet valid. A failed ASSERT leaves only this
    // helper, not the calling test.
    ASSERT_EQ(from.size(), to.size());
    bytes.replace(at, from.size(), to);
    write_file(cab, bytes);
}

class Cabinet : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
        // folder's name is known only after the call.
        std::string pattern = ::testing::TempDir() + "cabinet_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ASSERT_EQ(mkdir((root_ + "/in").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root_ + "/out").c_str(), 0700), 0);
    }
    void TearDown() override { std::system(("chmod -R u+w '" + root_ + "'; rm -rf '" + root_ + "'").c_str()); }

    std::string root_;
};

TEST_F(Cabinet, PackedFileUnpacksWithTheGcabProgram)
{
    const std::string file = root_ + "/in/Update.pkg";
    const std::string content = std::string(100000, 'z') + "end";
    write_file(file, content);

    CCabinet cab;
    ASSERT_TRUE(cab.CompressFile(file.c_str(), nullptr));
    const std::string packed = file + ".cab";
    ASSERT_TRUE(exists(packed));
    // The content is 100003 bytes, nearly all one letter, so a compressed cabinet must stay below
    // 10000 bytes.
    EXPECT_LT(read_file(packed).size(), content.size() / 10);  // compressed

    ASSERT_EQ(gcab(root_ + "/out", "-x '" + packed + "'"), 0);
    EXPECT_EQ(read_file(root_ + "/out/Update.pkg"), content);  // one entry, named without its folder
}

TEST_F(Cabinet, BuildingStopsAtTheFirstFailure)
{
    CCabinet cab;
    EXPECT_FALSE(cab.CreateCab(nullptr));
    ASSERT_TRUE(cab.CreateCab((root_ + "/x.cab").c_str()));
    EXPECT_FALSE(cab.AddFile((root_ + "/in/missing").c_str()));
    // After the failed AddFile the flush must fail too, and no cabinet may remain under the
    // requested name.
    EXPECT_FALSE(cab.FlushCab());
    EXPECT_FALSE(exists(root_ + "/x.cab"));
}

TEST_F(Cabinet, UnpacksACabinetOfTheGcabProgram)
{
    ASSERT_EQ(mkdir((root_ + "/in/dir").c_str(), 0700), 0);
    write_file(root_ + "/in/top.txt", "top");
    write_file(root_ + "/in/dir/sub.txt", std::string(5000, 's'));
    ASSERT_EQ(gcab(root_ + "/in", "-c -z pack.cab top.txt dir/sub.txt"), 0);
    write_file(root_ + "/out/top.txt", "an older file");

    CCabinet cab;
    ASSERT_TRUE(cab.ExtractCab((root_ + "/in/pack.cab").c_str(), (root_ + "/out").c_str()));
    EXPECT_EQ(read_file(root_ + "/out/top.txt"), "top");  // replaced
    EXPECT_EQ(read_file(root_ + "/out/dir/sub.txt"), std::string(5000, 's'));
    struct stat packed {}, unpacked {};
    ASSERT_EQ(stat((root_ + "/in/top.txt").c_str(), &packed), 0);
    ASSERT_EQ(stat((root_ + "/out/top.txt").c_str(), &unpacked), 0);
    // Cabinets store times in the MS-DOS format, which counts in steps of two seconds, hence the
    // tolerance.
    EXPECT_NEAR(static_cast<double>(unpacked.st_mtime), static_cast<double>(packed.st_mtime), 2.0);

    // Without a folder: beside the cabinet.
    ASSERT_EQ(rename((root_ + "/in/top.txt").c_str(), (root_ + "/in/top.old").c_str()), 0);
    // The source was renamed away just before, so the top.txt read next can only have come from
    // the cabinet.
    ASSERT_TRUE(cab.ExtractCab((root_ + "/in/pack.cab").c_str(), nullptr));
    EXPECT_EQ(read_file(root_ + "/in/top.txt"), "top");
}

TEST_F(Cabinet, NotACabinetWritesNothing)
{
    // "MSCF" is the signature of a real cabinet, so a check of the first four bytes alone would
    // let this file through.
    write_file(root_ + "/in/fake.cab", "MSCF but not really a cabinet at all");
    CCabinet cab;
    EXPECT_FALSE(cab.ExtractCab((root_ + "/in/fake.cab").c_str(), (root_ + "/out").c_str()));
    EXPECT_FALSE(cab.ExtractCab((root_ + "/in/none.cab").c_str(), (root_ + "/out").c_str()));
    EXPECT_FALSE(cab.ExtractCab(nullptr, nullptr));
    // ls -A prints nothing for an empty folder, which makes test -z succeed with status 0.
    EXPECT_EQ(std::system(("test -z \"$(ls -A '" + root_ + "/out')\"").c_str()), 0);
}

// Names from a downloaded cabinet: "\" separates, and nothing lands outside the folder.
TEST_F(Cabinet, EntriesThatWouldLeaveTheFolderAreSkipped)
{
    ASSERT_EQ(mkdir((root_ + "/in/aa").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root_ + "/in/zz").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root_ + "/in/dd").c_str(), 0700), 0);
    write_file(root_ + "/in/aa/evil.txt", "up");
    write_file(root_ + "/in/zz/abs.txt", "absolute");
    write_file(root_ + "/in/dd/fine.txt", "fine");
    ASSERT_EQ(gcab(root_ + "/in", "-c -z crafted.cab aa/evil.txt zz/abs.txt dd/fine.txt"), 0);
    const std::string cab_path = root_ + "/in/crafted.cab";
    // Entries are stored with "\" between folder and name, so the search text uses it too.
    // Followed literally, the first new name would land in root_, one level above "out"; the
    // second would land in /z, or in out/z if just the leading slash were dropped.
    rename_entry(cab_path, "aa\\evil.txt", "..\\evil.txt");
    rename_entry(cab_path, "zz\\abs.txt", "/z\\abs.txt");

    CCabinet cab;
    // A refused name does not fail the whole cabinet: the call still succeeds and the remaining
    // entry is unpacked.
    ASSERT_TRUE(cab.ExtractCab(cab_path.c_str(), (root_ + "/out").c_str()));
    EXPECT_EQ(read_file(root_ + "/out/dd/fine.txt"), "fine");
    EXPECT_FALSE(exists(root_ + "/evil.txt"));
    EXPECT_FALSE(exists("/z"));
    EXPECT_FALSE(exists(root_ + "/out/z"));
}

TEST_F(Cabinet, LinksInTheFolderAreNotFollowed)
{
    ASSERT_EQ(mkdir((root_ + "/in/dir").c_str(), 0700), 0);
    write_file(root_ + "/in/top.txt", "top");
    write_file(root_ + "/in/dir/sub.txt", "sub");
    ASSERT_EQ(gcab(root_ + "/in", "-c pack.cab top.txt dir/sub.txt"), 0);
    ASSERT_EQ(mkdir((root_ + "/elsewhere").c_str(), 0700), 0);
    write_file(root_ + "/elsewhere/victim", "keep");
    ASSERT_EQ(symlink((root_ + "/elsewhere/victim").c_str(), (root_ + "/out/top.txt").c_str()), 0);
    ASSERT_EQ(symlink((root_ + "/elsewhere").c_str(), (root_ + "/out/dir").c_str()), 0);

    CCabinet cab;
    // Unlike a refused name, a link in the way makes the call fail. One link stands where a file
    // should go, the other where a folder should, and neither target may change.
    EXPECT_FALSE(cab.ExtractCab((root_ + "/in/pack.cab").c_str(), (root_ + "/out").c_str()));
    EXPECT_EQ(read_file(root_ + "/elsewhere/victim"), "keep");
    EXPECT_FALSE(exists(root_ + "/elsewhere/sub.txt"));
}

TEST(CabinetEntryPath, NamesAreNormalisedBeforeTheyAreChecked)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.txt", "a.txt"},        {"dir\\a.txt", "dir/a.txt"}, {".\\dir\\\\a", "dir/a"},
        {"..\\a", ""},             {"dir\\..\\a", ""},          {"dir/../a", ""},
        {"\\abs", ""},             {"/abs", ""},                {"C:\\x", ""},
        {"", ""},                  {".", ""},                   {"a..b", "a..b"},
    };
    // An empty result means the name is refused. Single dots and doubled separators are dropped,
    // so ".\dir\\a" gives "dir/a". A ".." part is refused even where the path would stay inside,
    // as in "dir/../a", but "a..b" is an ordinary name.
    for (const auto& [name, path] : cases) EXPECT_EQ(tambra::cabinet_entry_path(name), path) << name;
}

}  // namespace

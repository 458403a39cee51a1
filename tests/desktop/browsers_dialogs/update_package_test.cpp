// The update package from the desktop's side: the names it takes from outside, the file table read
// exactly, the signature over the whole package, and the hand-over to the updater. Packages are built
// and signed with the simulated platform's own builder; the independent gcab tool reads what it builds.

#include "desktop/browsers_dialogs/update/CUpdatePack.h"
#include "desktop/browsers_dialogs/update/package_signature.h"
#include "desktop/browsers_dialogs/update/update_apply.h"
#include "desktop/browsers_dialogs/update/update_names.h"
#include "desktop/foundation/IniFile.h"
#include "desktop/foundation/ResourceLoader.h"
#include "platform/test_support.h"
#include "tools/platform_sim/update_package.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

using platform_sim::update_file;
using test_support::read_file;
using test_support::temp_dir;
using test_support::write_file;

namespace {

// Gives the four bytes of a table field, lowest byte first, whatever the byte order of the
// machine: 260 is 0x104 and becomes 04 01 00 00.
std::string int32_le(uint32_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
            static_cast<char>((v >> 24) & 0xFF)};
}

// The table with its total length field set to the given value.
std::string with_total(std::string table, uint32_t total)
{
    // The table is taken by value, so the caller's copy stays as it was. Correcting the total
    // after cutting or adding bytes lets a case reach the check it is meant for instead of failing
    // on the length.
    table.replace(0, 4, int32_le(total));
    return table;
}

// Gives a shell script that writes its own path and its arguments as one line to args_file. The
// path stands in single quotes, so it may hold spaces but no single quote.
std::string fake_updater(const std::string& args_file)
{
    return "#!/bin/sh\necho \"$0 $*\" > '" + args_file + "'\n";
}

// lstat does not follow links, so a dangling symbolic link counts as existing too.
bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Another process that answers each read of the package's path with other bytes: a pipe in the
// package's place hands each reader in turn the next content. A reader takes the few bytes at once, so
// after a pause the next content reaches the next reader, never the one before.
pid_t serve_pipe(const std::string& path, const std::vector<std::string>& contents)
{
    const pid_t pid = ::fork();
    // The parent gets the child's id, or -1 when fork failed, which the caller has to check. The
    // child stays below and leaves through _exit, so it never returns into the test runner or runs
    // its exit handlers.
    if (pid != 0) return pid;
    for (const std::string& content : contents) {
        // Opening a pipe for writing blocks until somebody opens it for reading, so each content
        // waits for a reader of its own. With no second reader the child hangs here until it is
        // killed.
        const int fd = ::open(path.c_str(), O_WRONLY);
        // write may take fewer bytes than offered, so the loop goes on from where it stopped.
        // After a failed open it is skipped altogether.
        for (size_t done = 0; fd >= 0 && done < content.size();) {
            const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
            if (n <= 0) ::_exit(1);
            done += static_cast<size_t>(n);
        }
        ::close(fd);
        ::usleep(500000);
    }
    ::_exit(0);
}

}  // namespace

TEST(UpdateNames, PackageNamesFromTheServerAreCheckedBeforeUse)
{
    struct name_case {
        std::string name;
        bool ok;
    };
    // A good name is a stem of 1 to 100 bytes followed by ".cab" in lower case: 100 letters pass,
    // 101 fail, and so does a bare ".cab". The case ending in a line break catches a check that
    // would stop at the end of the line rather than of the string.
    const std::vector<name_case> cases = {
        {"Tambra_3080.cab", true}, {"a.cab", true}, {"pkg-1.2_x.CAB", false}, {std::string(100, 'p') + ".cab", true},
        {std::string(101, 'p') + ".cab", false}, {".cab", false}, {"p.exe", false}, {"../p.cab", false},
        {"a/b.cab", false}, {"a b.cab", false}, {"a%2F.cab", false}, {"p.cab\n", false}, {"p.cab?x=1", false},
        {"包.cab", false}, {"", false},
    };
    for (const name_case& c : cases) EXPECT_EQ(update_names::IsPackageName(c.name), c.ok) << c.name;
    EXPECT_EQ(update_names::PackageUrl(false, "127.0.0.1", 8080, "a.b-c_d.cab"),
              "http://127.0.0.1:8080/Tambra_Update_Host/updateFiles/a.b-c_d.cab");
    // IsPackageName would refuse this name, yet PackageUrl does not count on that check: the
    // space, slash, question mark and hash are escaped, so the name stays a single path segment
    // and cannot start a query or fragment.
    EXPECT_EQ(update_names::PackageUrl(true, "10.1.1.1", 8080, "a b/?#.cab"),
              "https://10.1.1.1:8080/Tambra_Update_Host/updateFiles/a%20b%2F%3F%23.cab");
}

TEST(UpdateNames, EntryNamesArePlainFileNames)
{
    // The name with a zero byte is built with its length, since a plain literal would end at the
    // zero and test only "a".
    for (const std::string& bad : std::vector<std::string>{"", ".", "..", "../x", "..\\x", "a/b", "a\\b", "/etc/passwd", "C:x", "c:",
                                  "a\r\nb", "a\nb", "a\rb", std::string("a\0b", 3), "tab\there", "del\x7f"}) {
        EXPECT_FALSE(update_names::IsPlainFileName(bad)) << bad;
    }
    // Dots are refused only when the whole name is "." or "..", so "..x" passes. A colon is
    // refused after a drive letter as in "C:x", but "1:2" is allowed. Bytes outside ASCII pass
    // here, unlike in package names.
    for (const std::string& good : std::vector<std::string>{"Tambra_Client", "Update", "..x", "x..", "a.b.c", "资源.zip", "1:2"})
        EXPECT_TRUE(update_names::IsPlainFileName(good)) << good;
}

TEST(UpdatePack, ReadsTheFileTableExactly)
{
    CUpdatePack empty;
    ASSERT_TRUE(empty.ReadTable(platform_sim::update_table({})));
    // An empty table is just its two leading fields of four bytes, the total length and the entry
    // count.
    EXPECT_EQ(empty.TotalLength(), 8);
    EXPECT_TRUE(empty.Files().empty());

    CUpdatePack twice;
    // Three entries give two files: the second "a.txt" replaces both the content and the path code
    // of the first. The code 7 is kept as it came, without being judged here.
    ASSERT_TRUE(twice.ReadTable(platform_sim::update_table(
        {{"a.txt", 0, "first"}, {"empty", 7, ""}, {"a.txt", 1, "second"}})));
    ASSERT_EQ(twice.Files().size(), 2u);
    EXPECT_EQ(twice.Files().at("a.txt").content, "second");
    EXPECT_EQ(twice.Files().at("a.txt").pathCode, 1);
    EXPECT_EQ(twice.Files().at("empty").content, "");
    EXPECT_EQ(twice.Files().at("empty").pathCode, 7);
}

TEST(UpdatePack, RefusesTablesThatAreNotExactlyOne)
{
    // The cases below patch this table by offset: total at 0, count at 4, name length at 8, the
    // name at 12. "a.txt" takes 5 bytes and another four-byte field follows, so the content's size
    // stands at 8 + 4 + 5 + 4 = 21. A longer name here would shift that last offset.
    const std::string good = platform_sim::update_table({{"a.txt", 0, "abc"}});
    std::string count_too_big = good;
    count_too_big.replace(4, 4, int32_le(2));
    std::string negative_count = good;
    negative_count.replace(4, 4, int32_le(0xFFFFFFFF));
    std::string name_too_long = good;
    name_too_long.replace(8, 4, int32_le(260));
    std::string size_past_end = good;
    // The content "abc" has 3 bytes, so a size of 4 reaches exactly one byte past the end.
    size_past_end.replace(8 + 4 + 5 + 4, 4, int32_le(4));
    std::string negative_size = good;
    negative_size.replace(8 + 4 + 5 + 4, 4, int32_le(0x80000000));
    std::string huge_size = good;
    // The largest signed 32-bit value: a bounds check that adds it to the current position in 32
    // bits would overflow and might let it through.
    huge_size.replace(8 + 4 + 5 + 4, 4, int32_le(0x7FFFFFFF));
    // Here all 260 bytes are really in the table, so the limit on the name itself has to refuse
    // it. In name_too_long only the length field claims 260.
    const std::string long_name = std::string(260, 'n');

    struct bad_case {
        const char* what;
        std::string table;
    };
    const std::vector<bad_case> cases = {
        {"no bytes", ""},
        {"length field short", good.substr(0, 3)},
        {"total not the file's length", with_total(good, static_cast<uint32_t>(good.size() + 1))},
        {"total negative", with_total(good, 0x80000000)},
        {"cut inside an entry", with_total(good.substr(0, good.size() - 1), static_cast<uint32_t>(good.size() - 1))},
        {"bytes after the entries", with_total(good + "x", static_cast<uint32_t>(good.size() + 1))},
        {"count past the entries", count_too_big},
        {"negative count", negative_count},
        {"name length over 259", name_too_long},
        {"size past the end", size_past_end},
        {"negative size", negative_size},
        {"size near 2 GiB", huge_size},
        {"name of 260 bytes", platform_sim::update_table({{long_name, 0, "x"}})},
        {"parent folder", platform_sim::update_table({{"..", 0, "x"}})},
        {"traversal with /", platform_sim::update_table({{"../../.profile", 0, "x"}})},
        {"traversal with \\", platform_sim::update_table({{"..\\..\\x", 0, "x"}})},
        {"a folder", platform_sim::update_table({{"lib/x.so", 0, "x"}})},
        {"absolute", platform_sim::update_table({{"/etc/x", 0, "x"}})},
        {"drive", platform_sim::update_table({{"C:x", 0, "x"}})},
        {"CR LF in the name", platform_sim::update_table({{"a\r\nPath=1", 0, "x"}})},
        {"LF in the name", platform_sim::update_table({{"a\nb", 0, "x"}})},
        {"empty name", platform_sim::update_table({{"", 0, "x"}})},
    };
    for (const bad_case& c : cases) {
        CUpdatePack pack;
        // The package already holds a good table, which shows that a refused one leaves the
        // earlier files in place instead of a half-read mixture.
        ASSERT_TRUE(pack.ReadTable(platform_sim::update_table({{"kept", 0, "k"}})));
        EXPECT_FALSE(pack.ReadTable(c.table)) << c.what;
        EXPECT_EQ(pack.Files().count("kept"), 1u) << c.what << ": a refused table changed the package";
    }
    // 259 bytes is the longest name.
    CUpdatePack longest;
    EXPECT_TRUE(longest.ReadTable(platform_sim::update_table({{std::string(259, 'n'), 0, "x"}})));
}

TEST(UpdatePack, LoadsACabinetAndWritesTheFilesWithUpdateIni)
{
    temp_dir dir;
    // Load takes the extension in upper case as well, and looks inside the cabinet for a file
    // named like the stem, here "PKG".
    const std::string cab = dir.path() + "/PKG.CAB";
    ASSERT_TRUE(platform_sim::write_cabinet(cab, "PKG", platform_sim::update_table({{"Update", 1, "#!/bin/sh\n"},
                                                                                    {"empty.txt", 0, ""},
                                                                                    {"Update", 1, "later"}})));
    // The independent tool sees one file in it.
    const std::string listing = dir.path() + "/listing.txt";
    ASSERT_EQ(std::system(("gcab -l '" + cab + "' > '" + listing + "'").c_str()), 0);
    // rfind with position 0 can match only at the start, so this asks whether the listing begins
    // with the name.
    EXPECT_EQ(read_file(listing).rfind("PKG", 0), 0u) << read_file(listing);

    CUpdatePack pack;
    ASSERT_TRUE(pack.Load(cab, read_file(cab)));
    const std::string out = dir.path() + "/files";
    ASSERT_EQ(::mkdir(out.c_str(), 0700), 0);
    std::string ini;
    ASSERT_TRUE(pack.WriteFiles(out, ini));
    EXPECT_EQ(ini, out + "/Update.ini");
    // Sections are numbered from 1 and lines end in CR LF. FileCount counts the distinct names, so
    // the repeated "Update" gives one section, and Path carries the entry's path code.
    EXPECT_EQ(read_file(ini),
              "[Update]\r\nFileCount=2\r\n"
              "\r\n[UpdateFile1]\r\nName=Update\r\nPath=1\r\n"
              "\r\n[UpdateFile2]\r\nName=empty.txt\r\nPath=0\r\n");
    EXPECT_EQ(read_file(out + "/Update"), "later");
    EXPECT_TRUE(exists(out + "/empty.txt"));
    EXPECT_EQ(read_file(out + "/empty.txt"), "");

    CUpdatePack none;
    ASSERT_TRUE(none.ReadTable(platform_sim::update_table({})));
    const std::string out2 = dir.path() + "/none";
    ASSERT_EQ(::mkdir(out2.c_str(), 0700), 0);
    ASSERT_TRUE(none.WriteFiles(out2, ini));
    EXPECT_EQ(read_file(ini), "[Update]\r\nFileCount=0\r\n");

    // Not a cabinet, no ".cab" at the end, no folder in the path, or no inner file of the package's name.
    write_file(dir.path() + "/junk.cab", "MSCF but not really");
    EXPECT_FALSE(CUpdatePack().Load(dir.path() + "/junk.cab", read_file(dir.path() + "/junk.cab")));
    EXPECT_FALSE(CUpdatePack().Load(dir.path() + "/PKG", read_file(cab)));
    EXPECT_FALSE(CUpdatePack().Load("PKG.CAB", read_file(cab)));
    ASSERT_TRUE(platform_sim::write_cabinet(dir.path() + "/other.cab", "something", platform_sim::update_table({})));
    EXPECT_FALSE(CUpdatePack().Load(dir.path() + "/other.cab", read_file(dir.path() + "/other.cab")));
}

TEST(UpdatePack, WritesNothingThroughALinkInTheFolder)
{
    temp_dir dir, outside;
    CUpdatePack pack;
    ASSERT_TRUE(pack.ReadTable(platform_sim::update_table({{"victim", 0, "new"}})));
    write_file(outside.path() + "/victim", "old");
    // The link has the very name the package wants to write. Opening it in the ordinary way would
    // follow it and overwrite the file outside the folder, so WriteFiles has to fail instead.
    ASSERT_EQ(::symlink((outside.path() + "/victim").c_str(), (dir.path() + "/victim").c_str()), 0);
    std::string ini;
    EXPECT_FALSE(pack.WriteFiles(dir.path(), ini));
    EXPECT_EQ(read_file(outside.path() + "/victim"), "old");
}

TEST(PackageSignature, OnlyTheUpdateKeysSignatureOverTheWholePackageHolds)
{
    const std::string package = "the package's bytes";
    const platform_sim::signing_key key, other;
    const std::string good = key.sign("the package's bytes");
    ASSERT_EQ(good.size(), package_signature::kSignatureBytes);
    std::string flipped = good;
    // A single changed bit keeps the length right, so only the signature check itself can refuse
    // it.
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    EXPECT_TRUE(package_signature::Verify(package, good, key.public_base64()));

    struct bad_case {
        const char* what;
        std::string signature;
        std::string key;
    };
    // Each case departs from the accepted call in one argument. The 43 exclamation marks with "="
    // have the length of a real 32-byte key in base64, so only the alphabet is wrong; 40
    // characters give 30 bytes and "AA==" one more, which makes the key of 31.
    const std::vector<bad_case> cases = {
        {"no signature", "", key.public_base64()},
        {"a wrong signature", flipped, key.public_base64()},
        {"signed by another key", other.sign("the package's bytes"), key.public_base64()},
        {"signature of other bytes", key.sign("the package's bytes!"), key.public_base64()},
        {"signature too long", good + "x", key.public_base64()},
        {"no key set", good, ""},
        {"key not base64", good, std::string(43, '!') + "="},
        {"key of 31 bytes", good, key.public_base64().substr(0, 40) + "AA=="},
    };
    for (const bad_case& c : cases) EXPECT_FALSE(package_signature::Verify(package, c.signature, c.key)) << c.what;
    EXPECT_FALSE(package_signature::Verify("the package's bytes, changed", good, key.public_base64())) << "a changed package";
    EXPECT_FALSE(package_signature::Verify("", good, key.public_base64())) << "no package";
}

struct ApplyUpdate : ::testing::Test {
    void SetUp() override
    {
        // Kept with its slash at the end, because file names are appended to it directly and the
        // updater is expected to receive it in this form.
        program = program_dir.path() + "/";
        work = update_apply::InitUpdateTempDir();
        ASSERT_FALSE(work.empty());
    }

    // A package in the work folder with the files, signed by signer; its request.
    update_apply::request package(const std::vector<update_file>& files, const platform_sim::signing_key& signer)
    {
        update_apply::request r;
        r.packagePath = work + "/pkg.cab";
        EXPECT_TRUE(platform_sim::write_cabinet(r.packagePath, "pkg", platform_sim::update_table(files)));
        // The signature covers the bytes as they lie on disk, while publicKey below always belongs
        // to the fixture's key. Passing another signer therefore gives a request whose signature
        // and key do not match.
        r.signature = signer.sign(read_file(r.packagePath));
        r.publicKey = key.public_base64();
        r.workFolder = work;
        r.programFolder = program;
        r.resetRegistry = true;
        // Only a number to be handed on to the updater; the fake updater records it and does not
        // wait for such a process.
        r.desktop = 4242;
        return r;
    }

    // Waits for the started updater and gives what it was called with.
    std::string updater_call(pid_t pid)
    {
        int status = 0;
        // Waiting first makes sure the script has finished writing before its file is read, and
        // leaves no zombie behind.
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        return read_file(args);
    }

    // The order of these members matters: xdg and args are initialised from cache, so cache has to
    // be declared before them. SetUp then relies on xdg, which puts the update folder inside the
    // test's own cache.
    temp_dir cache, program_dir;
    test_support::scoped_env xdg{"XDG_CACHE_HOME", cache.path().c_str()};
    platform_sim::signing_key key;
    std::string program, work;
    std::string args = cache.path() + "/args.txt";
};

TEST_F(ApplyUpdate, TheUpdateFolderIsTheUsersOwnInItsCache)
{
    // A second call must not hand out the folder that is already in use.
    const std::string second = update_apply::InitUpdateTempDir();
    EXPECT_NE(second, work);
    for (const std::string& folder : {work, second}) {
        EXPECT_EQ(folder.rfind(cache.path() + "/Orvantel/update-", 0), 0u) << folder;
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // With the cache variable taken away, the folder has to be found through HOME and its .cache
    // instead.
    test_support::scoped_env no_cache("XDG_CACHE_HOME", nullptr);
    test_support::scoped_env home("HOME", cache.path().c_str());
    EXPECT_EQ(update_apply::InitUpdateTempDir().rfind(cache.path() + "/.cache/Orvantel/update-", 0), 0u);
}

TEST_F(ApplyUpdate, StartsTheVerifiedUpdaterFromTheProgramFolder)
{
    const update_apply::request r = package({{"Update", 1, fake_updater(args)}, {"new.txt", 0, "new"}}, key);
    const update_apply::outcome o = update_apply::Apply(r);
    ASSERT_EQ(o.failure, "");
    ASSERT_GT(o.updater, 0);
    const std::string folder = update_apply::UpdateFolder(work);
    // The script's $0 gives the full path of the updater; then come its arguments: the word
    // "Update", the desktop's process id, the folder with the unpacked files and the program
    // folder.
    EXPECT_EQ(updater_call(o.updater), program + "Update Update 4242 " + folder + " " + program + "\n");
    struct stat st {};
    ASSERT_EQ(::stat((program + "Update").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(read_file(folder + "/new.txt"), "new");
    CIniFile ini(folder + "/Update.ini");
    ASSERT_TRUE(ini.ReadFile());
    EXPECT_EQ(ini.GetValueI("Update", "FileCount"), 2);
    // Comes from resetRegistry in the request. WriteFiles does not put this key into the ini, so
    // Apply adds it afterwards.
    EXPECT_EQ(ini.GetValueI("Update", "regreset"), 1);
}

TEST_F(ApplyUpdate, RefusesWhatIsNotSignedByTheUpdateKeyBeforeUnpacking)
{
    const platform_sim::signing_key stranger;
    const std::vector<update_file> files = {{"Update", 1, fake_updater(args)}};
    struct refused_case {
        const char* what;
        std::function<void(update_apply::request&)> spoil;
    };
    const std::vector<refused_case> cases = {
        {"unsigned", [](update_apply::request& r) { r.signature.clear(); }},
        {"wrong signature", [](update_apply::request& r) { r.signature[0] = static_cast<char>(r.signature[0] ^ 0x40); }},
        {"another key's signature", [&](update_apply::request& r) { r = package(files, stranger); }},
        {"no key in the settings", [](update_apply::request& r) { r.publicKey.clear(); }},
        {"package changed after signing",
         [](update_apply::request& r) { write_file(r.packagePath, read_file(r.packagePath) + "x"); }},
    };
    for (const refused_case& c : cases) {
        // Built afresh in every round, since one case appends to the package file and the damage
        // would otherwise carry over to the next.
        update_apply::request r = package(files, key);
        c.spoil(r);
        EXPECT_EQ(update_apply::Apply(r).failure, "STRING_UPGRADE_FAIL") << c.what;
        // The same message would also come from a failure after unpacking, so the missing folders
        // are what prove that the signature was checked first.
        EXPECT_FALSE(exists(update_apply::UpdateFolder(work))) << c.what << ": unpacked all the same";
        EXPECT_FALSE(exists(work + "/pkg")) << c.what << ": the cabinet was opened";
        EXPECT_FALSE(exists(program + "Update")) << c.what;
    }
}

TEST_F(ApplyUpdate, UnpacksAndRunsTheBytesWhoseSignatureWasChecked)
{
    const update_apply::request signed_package = package({{"Update", 1, fake_updater(args)}}, key);
    const std::string checked = read_file(signed_package.packagePath);
    const std::string other = cache.path() + "/other.cab";
    // A proper cabinet with the same inner name and a working script, so nothing but the signature
    // tells it from the checked one. If Apply read the path again after the check, it would
    // install this updater.
    ASSERT_TRUE(platform_sim::write_cabinet(other, "pkg", platform_sim::update_table({{"Update", 1, "#!/bin/sh\nexit 7\n"}})));
    ::unlink(signed_package.packagePath.c_str());
    // The pipe takes the package's own path, so the first read gets the signed bytes and a second
    // read would get the other cabinet.
    ASSERT_EQ(::mkfifo(signed_package.packagePath.c_str(), 0600), 0);
    const pid_t writer = serve_pipe(signed_package.packagePath, {checked, read_file(other)});
    ASSERT_GT(writer, 0);

    const update_apply::outcome o = update_apply::Apply(signed_package);
    ::kill(writer, SIGKILL);  // still waiting to hand out its second content, or done
    ::waitpid(writer, nullptr, 0);
    ASSERT_EQ(o.failure, "");
    EXPECT_EQ(read_file(program + "Update"), fake_updater(args));
    EXPECT_EQ(read_file(update_apply::UpdateFolder(work) + "/Update"), fake_updater(args));
    // Called for the wait alone, so that the updater has ended before the fixture's folders go
    // away.
    updater_call(o.updater);
}

TEST_F(ApplyUpdate, EachFailureHasItsOwnMessage)
{
    // Signed, but its table is refused.
    update_apply::request bad_table = package({{"../escape", 0, "x"}}, key);
    EXPECT_EQ(update_apply::Apply(bad_table).failure, "STRING_READ_UPGRADEFILE_FAIL");
    EXPECT_FALSE(exists(work + "/escape"));

    // Signed, but without an updater.
    ASSERT_EQ(update_apply::Apply(package({{"readme.txt", 0, "x"}}, key)).failure, "STRING_UPGRADE_FAIL");

    // The updater cannot be put into the program folder.
    ::rmdir(update_apply::UpdateFolder(work).c_str());
    // The attempt before this one may leave its update folder, and an existing folder is a failure
    // of its own that would hide the one tested here.
    std::filesystem::remove_all(update_apply::UpdateFolder(work));
    update_apply::request r = package({{"Update", 1, fake_updater(args)}}, key);
    r.programFolder = program + "missing/";
    // This failure comes after unpacking and leaves the update folder behind, which the next case
    // needs; the two cannot be swapped.
    EXPECT_EQ(update_apply::Apply(r).failure, "STRING_UPGRADE_FAIL");

    // The update folder exists already: nothing is written into what may not be ours.
    EXPECT_EQ(update_apply::Apply(package({{"Update", 1, fake_updater(args)}}, key)).failure,
              "STRING_OPEN_UPGRADEFILE_FAIL");

    // An updater that cannot run is reported, not taken for a started update.
    std::filesystem::remove_all(update_apply::UpdateFolder(work));
    // The text has no "#!" line and is no binary, so the system refuses to execute it although it
    // was signed, unpacked and copied.
    const update_apply::outcome o = update_apply::Apply(package({{"Update", 1, "not a program"}}, key));
    EXPECT_EQ(o.failure, update_apply::kUpdaterNotStarted);
    EXPECT_LT(o.updater, 0);

    // Each failure is said in the agent's language.
    for (const char* package : {ResourceLoader::kEnglishPackage, ResourceLoader::kChinesePackage}) {
        ResourceLoader texts;
        ASSERT_EQ(texts.Load(std::string(ORVANTEL_DESKTOP_RESOURCES_DIR) + "/" + package), 0);
        // A key added to the failures of Apply belongs in this list too, or a missing translation
        // goes unnoticed. Inside these loops package and key are plain strings that hide the
        // fixture's members of the same names.
        for (const char* key : {"STRING_READ_UPGRADEFILE_FAIL", "STRING_UPGRADE_FAIL", "STRING_OPEN_UPGRADEFILE_FAIL",
                                update_apply::kUpdaterNotStarted})
            EXPECT_NE(texts.GetString("CUpdateDownPage", key), ResourceLoader::kNotFound) << package << " " << key;
    }
}

// The chat library's shared routines: file-name pieces, code arguments, slashes, encoder formats and
// unpacking archives without leaving the target folder.

#include "chat/ChatUtils.h"
#include "chat_test_support.h"

#include <gtest/gtest.h>

#include <minizip/zip.h>

#include <filesystem>

namespace parlone {
namespace {

TEST(ChatUtils, FileNamePiecesAndCodeArguments)
{
    // The title ends at the first dot after the last separator, and either kind of slash
    // separates.
    EXPECT_EQ(GetFileTitle("C:\\faces\\a.b.png"), "a");
    EXPECT_EQ(GetFileTitle("face/12.gif"), "12");
    EXPECT_EQ(GetFileTitle(""), "");
    // The extension starts after the first dot, not the last; a name without a dot comes back
    // whole.
    EXPECT_EQ(GetFileExtension("a.tar.gz"), "tar.gz");
    EXPECT_EQ(GetFileExtension("plain"), "plain");
    EXPECT_EQ(GetCodeArgument("/c[\"x/y.png\"] tail"), "x/y.png");
    EXPECT_EQ(GetCodeArgument("/c[\"open"), "");
    EXPECT_EQ(GetCodeArgument("/f[\"\"]"), "");
    EXPECT_EQ(GetFaceCodeIndex("/f[\"007\"]"), 7);
    // Stricter than TextToInt, which reads the leading digits and ignores the rest.
    EXPECT_EQ(GetFaceCodeIndex("/f[\"7a\"]"), -1);
    EXPECT_EQ(GetFaceCodeIndex("/f[\"\"]"), -1);
    // An empty text counts as all digits, yet an empty face code must still give -1 above.
    EXPECT_TRUE(IsAllDigits(""));
    EXPECT_EQ(TextToInt("12ab"), 12);
    EXPECT_EQ(TextToInt("x"), 0);
    QString slashes = "a///b";
    DoubleSlashes(slashes);
    // Every slash is doubled, even in a run: three become six.
    EXPECT_EQ(slashes, "a//////b");
    EXPECT_EQ(GetEncoderFormat(".PNG"), GetEncoderFormat(".png"));
    EXPECT_EQ(GetEncoderFormat(".jpeg"), "jpg");
    EXPECT_TRUE(GetEncoderFormat(".nothing").isEmpty());
    EXPECT_TRUE(GetHostDirectory().endsWith("/tests/chat/"));
}

TEST(ChatUtils, UnzipKeepsEveryEntryInsideTheFolder)
{
    const std::string folder = parlone_test::TempFolder("unzip");
    // Archive and target are siblings, so an entry that climbs one level out of the target lands
    // in folder, where the checks below look.
    const std::string archive = folder + "/faces.zip";
    zipFile zip = zipOpen(archive.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    // One good entry, then a plain climb, an absolute path, a climb hidden behind a real
    // subfolder, and a climb written with backslashes.
    for (const char* name : {"sub/ok.txt", "../escaped.txt", "/absolute.txt", "sub/../../up.txt", "a\\..\\b.txt"}) {
        zip_fileinfo info{};
        zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
        zipWriteInFileInZip(zip, "x", 1);
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    const std::string target = folder + "/target";
    ASSERT_TRUE(CreateDirectoryTree(QString::fromStdString(target)));
    // Refused entries do not make the whole call fail.
    EXPECT_TRUE(UnzipToFolder(QString::fromStdString(archive), QString::fromStdString(target)));
    EXPECT_TRUE(std::filesystem::exists(target + "/sub/ok.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/escaped.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/up.txt"));
    EXPECT_FALSE(std::filesystem::exists("/absolute.txt"));
    size_t files = 0;
    // Counting from the parent folder also catches the backslash entry, under whatever name it
    // might have been written.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u);  // the archive and the one good entry
    EXPECT_FALSE(UnzipToFolder(QString::fromStdString(folder + "/missing.zip"), QString::fromStdString(target)));
}

}  // namespace
}  // namespace parlone

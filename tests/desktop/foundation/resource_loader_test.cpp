/*
 * Checks that the shipped language packages, skin files and built-in bitmaps are complete, and
 * pins down how packages, language text and images are read. KeysOf and TextsOf parse language.ini
 * from the source tree on their own, so their results can be held against what a ResourceLoader
 * returns after loading a built package from kResources. Other tests make a small zip, image or
 * XML of their own and load that to fix the edge cases. The skin and the global bitmaps are shared
 * by the whole program rather than held by an object, so a test that loads them must free them
 * again.
 */
#include "desktop/foundation/ResourceLoader.h"
#include "desktop/foundation/SkinResources.h"

#include "gui_application.h"
#include "platform/test_support.h"

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <tuple>

namespace {

// Folder of the built packages and the skin, set by the build as a macro. Files of the source tree
// are reached through ORVANTEL_SOURCE_DIR instead.
const std::string kResources = ORVANTEL_DESKTOP_RESOURCES_DIR;

// Encodes in memory: the buffer writes straight into bytes. PNG is lossless and keeps alpha, so a
// test can compare exact pixel values after decoding.
std::string Png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Writes each pair as one deflated entry, name first and content second, in the order given. The
// ASSERT macros return from the function they stand in, so this must return void, and a failure
// here ends the helper but not the test that called it.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    }
    // zipClose writes the central directory, by which readers find the entries. Without it the
    // file is not a readable archive.
    zipClose(zip, nullptr);
}

// Every (section, key) of a package.
std::set<std::pair<std::string, std::string>> KeysOf(const std::string& iniPath)
{
    // A set sorts its members and drops repeats, so two files with the same keys compare equal
    // whatever the order of their lines.
    std::set<std::pair<std::string, std::string>> keys;
    std::string section;
    std::istringstream lines(test_support::read_file(iniPath));
    for (std::string line; std::getline(lines, line);) {
        // A heading counts only when '[' is the very first character. The last character is taken
        // to be the closing bracket without a look, so "[PUBLIC]" gives "PUBLIC" and the line must
        // end right after the bracket.
        if (line.size() > 1 && line[0] == '[') section = line.substr(1, line.size() - 2);
        else if (line.find('=') != std::string::npos && line.rfind("//", 0) != 0) keys.insert({section, line.substr(0, line.find('='))});
    }
    return keys;
}

// Compares the two sources first, then looks up each English key in both built packages. As the
// key sets have to be equal, that covers the Chinese keys too, and a text lost between source and
// package shows up here.
TEST(LanguagePackages, BothLanguagesHaveEveryTextAndImage)
{
    const std::string source = std::string(ORVANTEL_SOURCE_DIR) + "/desktop/resources/language/";
    const auto english = KeysOf(source + "en/language.ini");
    EXPECT_EQ(english, KeysOf(source + "zh/language.ini"));
    for (const char* package : {ResourceLoader::kEnglishPackage, ResourceLoader::kChinesePackage}) {
        ResourceLoader loader;
        ASSERT_EQ(loader.Load(kResources + "/" + package), 0) << package;
        for (const auto& [section, key] : english)
            EXPECT_NE(loader.GetString(section, key), ResourceLoader::kNotFound) << package << " " << section << " " << key;
        // Sections are searched for among the keys, so one that has a heading but no key under it
        // counts as absent.
        for (const char* section : {"CMyMsgBoxDlg", "CSettingsDlg", "HelpTooltip", "CMainFrame", "CToolTipCtrl", "PUBLIC",
                                    "CUpdateDownPage", "ChromeApp", "CLoginDlg", "AfxMessageBox", "CSendSMSDlg",
                                    "CTransferToIVRDlg", "CUpdateTipPage", "CLocalRecordDlg", "CLoginSettingsDlg",
                                    "CHelpTipDlg", "IpccErrorCode", "CPrivilegeDlg", "CCheckUpdate", "IpccNotifyMsg",
                                    "CLoginNameHistoryDlg", "COutDialAgentDlg", "CPhoneNumHistoryDlg"})
            EXPECT_NE(std::find_if(english.begin(), english.end(), [&](const auto& k) { return k.first == section; }),
                      english.end())
                << section;
        EXPECT_NE(loader.GetString("CMyMsgBoxDlg", "STRING_ERROR"), ResourceLoader::kNotFound);
        // The name contains Chinese characters, so the lookup succeeds only if packing and loading
        // keep the same bytes for it.
        const QImage* lamp = loader.GetBitmap("CMainFrame", "lamp_来电振铃.bmp");
        ASSERT_NE(lamp, nullptr);
        EXPECT_EQ(lamp->size(), QSize(77, 20));
        EXPECT_EQ(qAlpha(lamp->pixel(0, 0)), 0);  // a PNG with alpha
        const QImage* background = loader.GetBitmap("CloginDlg", "LoginBG.bmp");
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(qAlpha(background->pixel(10, 10)), 255);
        // Compares pointers, not pixels: a repeated lookup must hand out the same QImage object,
        // not a new copy.
        EXPECT_EQ(loader.GetBitmap("CloginDlg", "LoginBG.bmp"), background);
        // An empty name must find nothing even though both folders hold images.
        for (const char* folder : {"CloginDlg", "CMainFrame"})
            EXPECT_TRUE(loader.GetBitmap(folder, "") == nullptr) << folder;
    }
    ResourceLoader chinese;
    chinese.Load(kResources + "/" + ResourceLoader::kChinesePackage);
    EXPECT_EQ(chinese.GetString("PUBLIC", "IDCANCEL"), "取消");
    // With true as third argument the characters backslash and n become a real line break, as
    // LanguageTextLines shows, so no such pair may be left in the text.
    EXPECT_EQ(chinese.GetString("CMainFrame", "STRING_EXIT_CONFIRM", true).find("\\n"), std::string::npos);
}

// Every (section, key, text) of a package's source.
std::vector<std::tuple<std::string, std::string, QString>> TextsOf(const std::string& iniPath)
{
    // A vector rather than a set: when a key is repeated, each of its texts is kept and checked.
    std::vector<std::tuple<std::string, std::string, QString>> texts;
    std::string section;
    std::istringstream lines(test_support::read_file(iniPath));
    for (std::string line; std::getline(lines, line);) {
        // Only the first '=' splits a line, so "k=a=b" gives the key "k" and the text "a=b". A
        // line that starts with "//" is passed over even if it has a '='.
        const size_t equals = line.find('=');
        if (line.size() > 1 && line[0] == '[') section = line.substr(1, line.size() - 2);
        else if (equals != std::string::npos && line.rfind("//", 0) != 0)
            texts.emplace_back(section, line.substr(0, equals), QString::fromStdString(line.substr(equals + 1)));
    }
    return texts;
}

// Tests UTF-16 units against two ranges: 0x3000 to 0x9FFF, with CJK punctuation and the common
// ideographs, and 0xFF00 to 0xFFEF, the full-width forms. A full-width colon (0xFF1A) therefore
// counts too, which catches punctuation left behind in an otherwise English text.
bool HasChinese(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return (c.unicode() >= 0x3000 && c.unicode() <= 0x9FFF) || (c.unicode() >= 0xFF00 && c.unicode() <= 0xFFEF);
    });
}

// Each language shows its own words, and no text names the product otherwise than "Orvantel": the
// desktop's packages and the setup's.
TEST(LanguagePackages, EachLanguageItsOwnWordsAndOneProductName)
{
    for (const char* program : {"/desktop/resources/language/", "/installer/resources/language/"}) {
        const std::string source = std::string(ORVANTEL_SOURCE_DIR) + program;
        for (const auto& [section, key, text] : TextsOf(source + "en/language.ini"))
            EXPECT_FALSE(HasChinese(text)) << program << section << " " << key << " " << text.toStdString();
        // Latin letters as such are allowed in Chinese texts; only these two phrases are refused.
        // The search is case-sensitive, so "agent" would pass.
        for (const auto& [section, key, text] : TextsOf(source + "zh/language.ini"))
            EXPECT_FALSE(text.contains("Auto match") || text.contains("Agent")) << program << section << " " << key;
        // Only the text after the '=' is searched. A section or key may contain one of these words
        // without failing the test.
        for (const char* language : {"en", "zh"})
            for (const auto& [section, key, text] : TextsOf(source + language + "/language.ini"))
                for (const char* other : {"LMQ", "Lumastra", "TAMBRA", "Tambra"})
                    EXPECT_FALSE(text.contains(other)) << program << language << " " << section << " " << key;
    }
}

// Every notice key the service sends ("<LC>key</LC>") has its text in both packages: a missing one
// shows the loader's placeholder in the main window's status line.
TEST(LanguagePackages, EveryNoticeKeyTheServiceSendsHasItsText)
{
    // The group takes capitals, digits and underscores only, so a key written with a lower-case
    // letter is not collected.
    const std::regex notice_key("<LC>([A-Z0-9_]+)</LC>");
    std::set<std::string> keys;
    // The service's sources are read when the test runs, so a key added there is looked for
    // without any change here. Tags and key must stand together in the source text to be matched.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(ORVANTEL_SOURCE_DIR) + "/service")) {
        if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
        const std::string text = test_support::read_file(entry.path().string());
        // A default-made sregex_iterator marks the end. Group 1 is the part between the tags:
        // "<LC>AB_1</LC>" adds "AB_1", and the set keeps it once however often it is sent.
        for (std::sregex_iterator m(text.begin(), text.end(), notice_key), end; m != end; ++m) keys.insert((*m)[1]);
    }
    // Keeps the test from passing on nothing: if the sources wrote the tags another way, few or no
    // keys would be found and the loop below would have little to check.
    ASSERT_GT(keys.size(), 40u);
    for (const char* package : {ResourceLoader::kEnglishPackage, ResourceLoader::kChinesePackage}) {
        ResourceLoader loader;
        ASSERT_EQ(loader.Load(kResources + "/" + package), 0) << package;
        for (const std::string& key : keys)
            EXPECT_NE(loader.GetString("IpccNotifyMsg", key), ResourceLoader::kNotFound) << package << " " << key;
    }
}

// The texts the login windows, the message box and the main window's names ask for, by section.
TEST(LanguagePackages, TextsTheLoginWindowsAndBoxesAskFor)
{
    // The list is kept by hand, so a text removed from both packages at once is still missed here,
    // which comparing the packages with each other would not show. Keys are spelled as in the
    // packages, UDDATESHEET included; changing one only here makes its lookup fail.
    const std::vector<std::pair<std::string, std::vector<std::string>>> asked = {
        {"PUBLIC", {"IDOK", "IDCANCEL", "EDIT_PHONE_NUMBER"}},
        {"CMyMsgBoxDlg",
         {"STRING_TIPS", "STRING_ERROR", "STRING_ALERT", "STRING_WARN", "STRING_MSG", "STRING_LOGIN_FAIL",
          "STRING_NEED_UPDATE", "STRING_ENTER_ACCOUNT", "STRING_ENTER_PASSWORD", "STRING_TOO_LONG", "STRING_APP_CRASH",
          "STRING_ENV_CHANGE", "STRING_FORBIDDEN_DIAL_CALLER_IN_BALCKLIST", "STRING_FORBIDDEN_DIAL_EXCEEDING_LIMIT",
          "STRING_FORBIDDEN_DIAL_MNO_SLOT", "STRING_NO_BALANCE", "STRING_FORBIDDEN_DIAL_NAME_LIST",
          "STRING_FORBIDDEN_DIAL_TIME_SLOT", "STRING_CONTENT_TOO_LONG", "STRING_CONFIRM_CLOSE", "STRING_CONFIRM_RESET",
          "STRING_NO_ALLOW_MONIT", "STRING_BUSINESS_IP_EMPTY", "STRING_WEB_IP_EMPTY", "STRING_IP_EMPTY",
          "STRING_TRANSFER_NUMBER_EMPTY", "STRING_NO_FREE_AGENT", "STRING_POWER_ERROR", "STRING_MSG_TOO_LONG",
          "STRING_NUMBER_ERROR", "STRING_SEND_MSG_SUCC", "STRING_SEND_MSG_FAIL", "STRING_FAIL_NUMBER", "STRING_MSG_EMPTY",
          "STRING_SERVICE_LOST", "STRING_SERVICE_HELD_BY", "STRING_SERVICE_HELD", "STRING_PASSWORD_NOT_SAVED"}},
        {"CLoginDlg",
         {"STATIC_CHECKBUTTON_TEXT", "STATIC_WEBCHECKBUTTON_TEXT", "RESTARTCONNECT", "STARTCONNECT", "UPDATETIP",
          "DOWNLOADPACKAGE", "UDDATESHEET", "STRING_LOGIN"}},
        {"CLoginNameHistoryDlg", {"BTN_LOGINNAME_CLEAR"}},
        {"CLoginSettingsDlg",
         {"STATIC_LOGINSETTING_TITLE", "STATIC_USERDEFINED_SERVER", "STATIC_USERDEFINED_WEBPAGE",
          "STATIC_USERDEFINED_WEBMAIN"}},
        {"CMainFrame", {"LMQ_AGENT_NAME"}},
    };
    for (const char* package : {ResourceLoader::kEnglishPackage, ResourceLoader::kChinesePackage}) {
        ResourceLoader loader;
        ASSERT_EQ(loader.Load(kResources + "/" + package), 0);
        for (const auto& [section, keys] : asked)
            for (const std::string& key : keys)
                EXPECT_NE(loader.GetString(section, key), ResourceLoader::kNotFound) << package << " " << section << " " << key;
    }
}

TEST(LanguagePackages, AMissingOrCorruptPackageFailsClearlyAndTheBuiltInTextsStandIn)
{
    test_support::temp_dir dir;
    ResourceLoader loader;
    // A good package comes first so that the failed load has texts to drop. With a fresh loader,
    // kNotFound further down would prove nothing.
    ASSERT_EQ(loader.Load(kResources + "/" + ResourceLoader::kEnglishPackage), 0);
    EXPECT_EQ(loader.Load(dir.path() + "/missing.zip"), -1);
    // The error has to name the file, so that a log or message can tell which package was absent.
    EXPECT_NE(loader.LastError().find("missing.zip"), std::string::npos);
    EXPECT_EQ(loader.GetString("PUBLIC", "IDCANCEL"), ResourceLoader::kNotFound);  // a failed load empties
    // The content begins with the four bytes that open a zip entry, so a check of the signature
    // alone would take it for an archive. It has no central directory and must be refused.
    test_support::write_file(dir.path() + "/corrupt.zip", "PK\x03\x04 not really a zip archive");
    EXPECT_EQ(loader.Load(dir.path() + "/corrupt.zip"), -1);
    // The same loader is used again after two failures, so a failed load must not stop a later one
    // from working.
    ASSERT_EQ(loader.LoadBuiltIn(), 0);
    EXPECT_EQ(loader.GetString("PUBLIC", "IDCANCEL"), "Cancel");
    // The built-in set has texts but not this image, so a caller must be ready for a null bitmap
    // after LoadBuiltIn.
    EXPECT_EQ(loader.GetBitmap("CMainFrame", "lamp_等待状态.bmp"), nullptr);
}

TEST(LanguagePackages, EntryNamesDecideWhatIsRead)
{
    test_support::temp_dir dir;
    QImage red(2, 2, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    // PNG bytes go in under names ending in .bmp, so decoding has to go by the content and not by
    // the extension.
    const std::string png = Png(red);
    // The first slash parts folder from name: "Folder/deep/name.bmp" is found as "deep/name.bmp"
    // in "Folder", and "top.bmp" lies in the folder with the empty name.
    WriteZip(dir.path() + "/p.zip", {{"top.bmp", png},
                                     {"Folder/UPPER.BMP", png},
                                     {"Folder/deep/name.bmp", png},
                                     {"Folder/not an image.bmp", "text"},
                                     {"sub/language.ini", "[S]\nk=sub\n"},
                                     {"language.ini", "[S]\r\nk=v\r\n"}});
    ResourceLoader loader;
    ASSERT_EQ(loader.Load(dir.path() + "/p.zip"), 0);
    EXPECT_NE(loader.GetBitmap("", "top.bmp"), nullptr);
    // Not found even under its exact spelling, though the content is a valid image: the name in
    // capitals is not taken for a bitmap.
    EXPECT_EQ(loader.GetBitmap("Folder", "UPPER.BMP"), nullptr);
    EXPECT_NE(loader.GetBitmap("Folder", "deep/name.bmp"), nullptr);
    // The extension alone is not enough. Content that does not decode leaves no bitmap, yet the
    // package as a whole still loads with 0.
    EXPECT_EQ(loader.GetBitmap("Folder", "not an image.bmp"), nullptr);
    // The text is that of the top-level language.ini, not of the one in sub, and it carries no
    // carriage return although the lines end in CRLF.
    EXPECT_EQ(loader.GetString("S", "k"), "v");
}

TEST(LanguagePackages, LanguageTextLines)
{
    // Each line is one parsing case, and the lookups below take them in the same order. The
    // doubled backslash in "x=a\\nb" puts the two characters backslash and n into the text, not a
    // line break.
    const std::string text = "top=before\n[S]\nk=\n=v\nd==v\n a = b \n;semi=colon\n//c=omment\nx=a\\nb\n[]\ne=empty\n"
                             "[S]\nk2=again\n";
    ResourceLoader loader;
    ASSERT_EQ(loader.ParseLanguageText(text.data(), text.size()), 0);
    // Lines before the first heading belong to the section with the empty name. "[]" leads back to
    // it, which is why "e" is found there further down.
    EXPECT_EQ(loader.GetString("", "top"), "before");
    // A key without a text counts as not found, and so does a text without a key.
    EXPECT_EQ(loader.GetString("S", "k"), ResourceLoader::kNotFound);
    EXPECT_EQ(loader.GetString("S", ""), ResourceLoader::kNotFound);
    EXPECT_EQ(loader.GetString("S", "d"), "=v");
    // Spaces around key and text are kept, so the key must be asked for with its spaces.
    EXPECT_EQ(loader.GetString("S", " a "), " b ");
    // A semicolon does not start a comment here; "//" at the start of the line does.
    EXPECT_EQ(loader.GetString("S", ";semi"), "colon");
    EXPECT_EQ(loader.GetString("S", "//c"), ResourceLoader::kNotFound);
    EXPECT_EQ(loader.GetString("S", "x"), "a\\nb");
    EXPECT_EQ(loader.GetString("S", "x", true), "a\nb");
    EXPECT_EQ(loader.GetString("", "e"), "empty");
    // A heading that comes a second time adds to its section; "d" and "k2" are both found in S.
    EXPECT_EQ(loader.GetString("S", "k2"), "again");
    EXPECT_EQ(loader.ParseLanguageText(nullptr, 0), -1);
}

// Each colour becomes colour * alpha / 255 in whole numbers. At alpha 128, 200 gives 25600 / 255 =
// 100.39, so 100; 100 gives 50.2, so 50; and 50 gives 25.1, so 25. Alpha 255 leaves the colours as
// they are and alpha 0 turns them all to 0.
TEST(ImageDecoding, PremultipliesWithTheRemainderDropped)
{
    QImage source(3, 1, QImage::Format_ARGB32);
    source.setPixel(0, 0, qRgba(200, 100, 50, 128));
    source.setPixel(1, 0, qRgba(200, 100, 50, 255));
    source.setPixel(2, 0, qRgba(200, 100, 50, 0));
    const std::string png = Png(source);
    const QImage dib = DecodeImageToDib(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    ASSERT_EQ(dib.format(), QImage::Format_ARGB32_Premultiplied);
    const uint8_t* bytes = dib.constScanLine(0);  // blue, green, red, alpha
    // Twelve bytes are three pixels of four. Qt keeps each pixel as one 32-bit number with alpha
    // on top, so on a little-endian machine blue comes first in memory.
    EXPECT_EQ(std::vector<int>(bytes, bytes + 12), (std::vector<int>{25, 50, 100, 128, 50, 100, 200, 255, 0, 0, 0, 0}));
    EXPECT_TRUE(DecodeImageToDib(reinterpret_cast<const uint8_t*>("nonsense"), 8).isNull());
    // Qt needs a GUI application before it can make pixmaps, whereas QImage works without one, so
    // the icon checks come after this call.
    gui_application();
    EXPECT_FALSE(DecodeImageToIcon(reinterpret_cast<const uint8_t*>(png.data()), png.size()).isNull());
    EXPECT_TRUE(BitmapToIcon(QImage()).isNull());
}

// Frees the skin after each test, even one that an ASSERT ended early, so the next begins with
// nothing loaded. Each test also gets a new fixture, and with it a new dir_.
class Skin : public ::testing::Test {
protected:
    void TearDown() override { FreeSkinResources(); }
    test_support::temp_dir dir_;
};

TEST_F(Skin, TheShippedSkinLoads)
{
    // Nothing is loaded yet. The getters answer with a null image and an empty text, so asking too
    // early does no harm.
    EXPECT_TRUE(GetSkinImage("FrameTitleBg").isNull());
    EXPECT_EQ(GetSkinText("CloseTitle"), "");
    // The first argument is the description, the second the folder in which the file names in it
    // are looked up.
    ASSERT_TRUE(LoadSkinResources(kResources + "/" + kSkinDescriptionFile, kResources));
    EXPECT_EQ(GetSkinImage("FrameTitleBg").size(), QSize(640, 32));
    EXPECT_FALSE(GetSkinImage("UpdateBg").isNull());
    EXPECT_EQ(GetSkinIcon("Main").size(), QSize(32, 32));
    EXPECT_EQ(GetSkinText("CloseTitle"), "Exit");
    EXPECT_NE(GetSkinText("CloseTip"), "");
    EXPECT_TRUE(GetSkinImage("framtitlebg").isNull());
}

// A description with gaps makes the load return false, yet the items that could be read are there
// afterwards. A caller must not take false to mean that nothing was loaded.
TEST_F(Skin, ItemsAndSectionsAsTheDescriptionHasThem)
{
    const std::string path = dir_.path() + "/resource.xml";
    test_support::write_file(path, R"(<Skin>
  <ImageResource>
    <Item id="1" name="A" filename="one.png" height="1" weight="1"/>
    <Item id="2" name="A" filename="two.png" height="1" weight="1"/>
    <!-- a comment is an item without attributes -->
  </ImageResource>
  <IconResource><Item id="1" name="I" filename="one.png" pix="1" height="16" weight="32"/></IconResource>
</Skin>)");
    // The two files differ in size, so the size found for "A" tells which item was used.
    QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString(dir_.path() + "/one.png"));
    QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(dir_.path() + "/two.png"));
    EXPECT_FALSE(LoadSkinResources(path, dir_.path()));  // no TextResource, and the comment
    EXPECT_EQ(GetSkinImage("A").size(), QSize(4, 4));     // the first of the name
    // QSize takes the width first: height="16" comes out as the width and weight="32" as the
    // height, whatever the 4 by 4 size of the file itself.
    EXPECT_EQ(GetSkinIcon("I").size(), QSize(16, 32));
    EXPECT_EQ(GetSkinText("anything"), "");
    EXPECT_FALSE(LoadSkinResources(dir_.path() + "/missing.xml", dir_.path()));
}

// The images the windows ask for by folder and name; the skin files the skin description names.
const std::vector<std::pair<std::string, std::vector<std::string>>> kNamedImages = {
    {"CloginDlg",
     {"LoginBG.bmp", "bmp_login.bmp", "登录关闭.bmp", "登录关闭_hover.bmp", "登录最小化.bmp", "登录最小化1.bmp",
      "最大化.bmp", "登录设置.bmp", "登录设置_hover.bmp", "username_picture1.bmp", "username_picture2.bmp",
      "LoginUp.bmp", "LoginDown.bmp", "密码.bmp", "密码_hover.bmp", "登录.bmp", "登录_hover.bmp"}},
    {"public", {"选择框.bmp", "选择框（选中）.bmp"}},
    {"CLoginSettingsDlg",
     {"配置底色.bmp", "bmp_login.bmp", "确定.bmp", "确定_hover.bmp", "取消小.bmp", "取消小_hover.bmp"}},
    {"CMainFrame",
     {"lamp_等待状态.bmp", "lamp_小休状态.bmp", "lamp_通话时长.bmp", "lamp_处理时长.bmp", "lamp_保持时长.bmp",
      "lamp_拨号中.bmp", "lamp_会议时长.bmp", "lamp_来电振铃.bmp", "lamp_来电振铃闪动.bmp"}},
    {"COrvantelVideoWnd", {"关闭.bmp", "关闭_hover.bmp", "关闭_pressed.bmp"}},
    {"CSettingsDlg", {"帮助.bmp", "帮助_hover.bmp", "文件夹.bmp", "文件夹_hover.bmp"}},
};
// These are file names, read straight from the skin folder, unlike the names GetSkinImage takes,
// which have no extension.
const char* const kSkinFiles[] = {"FrameTitleBg.png", "UpdateBg.png", "Main.png"};

// An image that shows something: not empty and not wholly transparent.
bool Visible(const QImage& image)
{
    if (image.isNull()) return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return true;
    // Reached only if each pixel has alpha 0. An image without an alpha channel reports 255, so
    // even an all-black one counts as visible.
    return false;
}

// Every named image is in both packages and shows something; all of them, the built-in bitmaps and the
// skin files go side by side onto one sheet for people to look at.
TEST(ShippedImages, EveryNamedImageIsInBothPackages)
{
    // Images are copied in by value, because the loader that handed out the pointers is destroyed
    // at the end of each loop pass.
    std::vector<QImage> sheetImages;
    for (const char* package : {ResourceLoader::kEnglishPackage, ResourceLoader::kChinesePackage}) {
        ResourceLoader loader;
        ASSERT_EQ(loader.Load(kResources + "/" + package), 0);
        for (const auto& [folder, names] : kNamedImages)
            for (const std::string& name : names) {
                const QImage* image = loader.GetBitmap(folder, name);
                // An ASSERT, since the next lines dereference the pointer. It ends the whole test,
                // so no sheet is written when an image is missing.
                ASSERT_NE(image, nullptr) << package << " " << folder << "/" << name;
                EXPECT_TRUE(Visible(*image)) << package << " " << folder << "/" << name;
                // One side is made a std::string because two char pointers would be compared by
                // address. Taking one package only keeps each named image from appearing twice on
                // the sheet.
                if (package == std::string(ResourceLoader::kEnglishPackage)) sheetImages.push_back(*image);
            }
    }
    LoadGlobalBitmaps();
    // The bitmaps have to be copied before FreeGlobalBitmaps, after which the getter gives null
    // images.
    for (int id : kGlobalBitmapIds) sheetImages.push_back(GetGlobalBitmap(id));
    FreeGlobalBitmaps();
    for (const char* skin : kSkinFiles) {
        // Reads the file by its path. If that fails the image is null, which Visible reports on
        // the next line.
        sheetImages.emplace_back(QString::fromStdString(kResources + "/skin/" + skin));
        EXPECT_TRUE(Visible(sheetImages.back())) << skin;
    }

    // Rows of images, wrapped at a fixed width, on a mid grey so that white and dark images both show.
    constexpr int kSheetWidth = 1000, kGap = 8;
    // x and y are the top left corner of the next image; row is the height of the tallest image in
    // the current row so far.
    int x = kGap, y = kGap, row = 0;
    std::vector<QPoint> places;
    for (const QImage& image : sheetImages) {
        // An image 640 wide at x 8 puts the next one at 656. If that is 400 wide it would end at
        // 1056, past 1000, so it moves to x 8 on a new row. Without the test on x, an image wider
        // than the sheet would wrap even from the start of a row and leave an empty one.
        if (x + image.width() > kSheetWidth && x > kGap) {
            x = kGap;
            y += row + kGap;
            row = 0;
        }
        places.emplace_back(x, y);
        x += image.width() + kGap;
        row = std::max(row, image.height());
    }
    // The height is known only once each image has its place, so the places are worked out in a
    // first pass and drawn in a second.
    QImage sheet(kSheetWidth, y + row + kGap, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xB0, 0xB4, 0xBA));
    QPainter painter(&sheet);
    for (size_t i = 0; i < sheetImages.size(); ++i) painter.drawImage(places[i], sheetImages[i]);
    // Painting has to end before the sheet is saved.
    painter.end();
    // QImage::save does not make missing folders. An existing folder is no error here.
    std::filesystem::create_directories(ORVANTEL_SCREENSHOTS_DIR);
    EXPECT_TRUE(sheet.save(ORVANTEL_SCREENSHOTS_DIR "/desktop_shipped_images.png"));
}

TEST(GlobalBitmaps, BuiltIntoTheProgram)
{
    // Holds only if no earlier test in the same run left the bitmaps loaded, so a test that loads
    // them has to free them too.
    EXPECT_TRUE(GetGlobalBitmap(704).isNull());
    LoadGlobalBitmaps();
    EXPECT_EQ(GetGlobalBitmap(704).size(), QSize(12, 12));
    for (int id : {345, 347, 348, 349}) EXPECT_EQ(GetGlobalBitmap(id).size(), QSize(24, 25)) << id;
    for (int id : {376, 377}) EXPECT_EQ(GetGlobalBitmap(id).size(), QSize(96, 29)) << id;
    // A number without a bitmap gives a null image, the same answer as before loading.
    EXPECT_TRUE(GetGlobalBitmap(1).isNull());
    FreeGlobalBitmaps();
    EXPECT_TRUE(GetGlobalBitmap(704).isNull());
}

}  // namespace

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
#include <set>

namespace {

const std::string kResources = ORVANTEL_DESKTOP_RESOURCES_DIR;

std::string Png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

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
    zipClose(zip, nullptr);
}

// Every (section, key) of a package.
std::set<std::pair<std::string, std::string>> KeysOf(const std::string& iniPath)
{
    std::set<std::pair<std::string, std::string>> keys;
    std::string section;
    std::istringstream lines(test_support::read_file(iniPath));
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 1 && line[0] == '[') section = line.substr(1, line.size() - 2);
        else if (line.find('=') != std::string::npos && line.rfind("//", 0) != 0) keys.insert({section, line.substr(0, line.find('='))});
    }
    return keys;
}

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
        for (const char* section : {"CMyMsgBoxDlg", "CSettingsDlg", "HelpTooltip", "CMainFrame", "CToolTipCtrl", "PUBLIC",
                                    "CUpdateDownPage", "ChromeApp", "CLoginDlg", "AfxMessageBox", "CSendSMSDlg",
                                    "CTransferToIVRDlg", "CUpdateTipPage", "CLocalRecordDlg", "CLoginSettingsDlg",
                                    "CHelpTipDlg", "IpccErrorCode", "CPrivilegeDlg", "CCheckUpdate", "IpccNotifyMsg",
                                    "CLoginNameHistoryDlg", "COutDialAgentDlg", "CPhoneNumHistoryDlg"})
            EXPECT_NE(std::find_if(english.begin(), english.end(), [&](const auto& k) { return k.first == section; }),
                      english.end())
                << section;
        EXPECT_NE(loader.GetString("CMyMsgBoxDlg", "STRING_ERROR"), ResourceLoader::kNotFound);
        const QImage* lamp = loader.GetBitmap("CMainFrame", "lamp_来电振铃.bmp");
        ASSERT_NE(lamp, nullptr);
        EXPECT_EQ(lamp->size(), QSize(16, 16));
        EXPECT_EQ(qAlpha(lamp->pixel(0, 0)), 0);  // a PNG with alpha
        const QImage* banner = loader.GetBitmap("CloginDlg", "login_banner.bmp");
        ASSERT_NE(banner, nullptr);  // a true BMP without alpha
        EXPECT_EQ(qAlpha(banner->pixel(10, 10)), 255);
        EXPECT_EQ(loader.GetBitmap("CloginDlg", "login_banner.bmp"), banner);
        for (const char* folder : {"CloginDlg", "public", "CMainFrame", "CLoginSettingsDlg", "COutDialAgentDlg", "UpdateTipsPage"})
            EXPECT_TRUE(loader.GetBitmap(folder, "") == nullptr) << folder;
    }
    ResourceLoader chinese;
    chinese.Load(kResources + "/" + ResourceLoader::kChinesePackage);
    EXPECT_EQ(chinese.GetString("PUBLIC", "IDCANCEL"), "取消");
    EXPECT_EQ(chinese.GetString("CMainFrame", "STRING_EXIT_CONFIRM", true).find("\\n"), std::string::npos);
}

TEST(LanguagePackages, AMissingOrCorruptPackageFailsClearlyAndTheBuiltInTextsStandIn)
{
    test_support::temp_dir dir;
    ResourceLoader loader;
    ASSERT_EQ(loader.Load(kResources + "/" + ResourceLoader::kEnglishPackage), 0);
    EXPECT_EQ(loader.Load(dir.path() + "/missing.zip"), -1);
    EXPECT_NE(loader.LastError().find("missing.zip"), std::string::npos);
    EXPECT_EQ(loader.GetString("PUBLIC", "IDCANCEL"), ResourceLoader::kNotFound);  // a failed load empties
    test_support::write_file(dir.path() + "/corrupt.zip", "PK\x03\x04 not really a zip archive");
    EXPECT_EQ(loader.Load(dir.path() + "/corrupt.zip"), -1);
    ASSERT_EQ(loader.LoadBuiltIn(), 0);
    EXPECT_EQ(loader.GetString("PUBLIC", "IDCANCEL"), "Cancel");
    EXPECT_EQ(loader.GetBitmap("CMainFrame", "lamp_idle.bmp"), nullptr);
}

TEST(LanguagePackages, EntryNamesDecideWhatIsRead)
{
    test_support::temp_dir dir;
    QImage red(2, 2, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    const std::string png = Png(red);
    WriteZip(dir.path() + "/p.zip", {{"top.bmp", png},
                                     {"Folder/UPPER.BMP", png},
                                     {"Folder/deep/name.bmp", png},
                                     {"Folder/not an image.bmp", "text"},
                                     {"sub/language.ini", "[S]\nk=sub\n"},
                                     {"language.ini", "[S]\r\nk=v\r\n"}});
    ResourceLoader loader;
    ASSERT_EQ(loader.Load(dir.path() + "/p.zip"), 0);
    EXPECT_NE(loader.GetBitmap("", "top.bmp"), nullptr);
    EXPECT_EQ(loader.GetBitmap("Folder", "UPPER.BMP"), nullptr);
    EXPECT_NE(loader.GetBitmap("Folder", "deep/name.bmp"), nullptr);
    EXPECT_EQ(loader.GetBitmap("Folder", "not an image.bmp"), nullptr);
    EXPECT_EQ(loader.GetString("S", "k"), "v");
}

TEST(LanguagePackages, LanguageTextLines)
{
    const std::string text = "top=before\n[S]\nk=\n=v\nd==v\n a = b \n;semi=colon\n//c=omment\nx=a\\nb\n[]\ne=empty\n"
                             "[S]\nk2=again\n";
    ResourceLoader loader;
    ASSERT_EQ(loader.ParseLanguageText(text.data(), text.size()), 0);
    EXPECT_EQ(loader.GetString("", "top"), "before");
    EXPECT_EQ(loader.GetString("S", "k"), ResourceLoader::kNotFound);
    EXPECT_EQ(loader.GetString("S", ""), ResourceLoader::kNotFound);
    EXPECT_EQ(loader.GetString("S", "d"), "=v");
    EXPECT_EQ(loader.GetString("S", " a "), " b ");
    EXPECT_EQ(loader.GetString("S", ";semi"), "colon");
    EXPECT_EQ(loader.GetString("S", "//c"), ResourceLoader::kNotFound);
    EXPECT_EQ(loader.GetString("S", "x"), "a\\nb");
    EXPECT_EQ(loader.GetString("S", "x", true), "a\nb");
    EXPECT_EQ(loader.GetString("", "e"), "empty");
    EXPECT_EQ(loader.GetString("S", "k2"), "again");
    EXPECT_EQ(loader.ParseLanguageText(nullptr, 0), -1);
}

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
    EXPECT_EQ(std::vector<int>(bytes, bytes + 12), (std::vector<int>{25, 50, 100, 128, 50, 100, 200, 255, 0, 0, 0, 0}));
    EXPECT_TRUE(DecodeImageToDib(reinterpret_cast<const uint8_t*>("nonsense"), 8).isNull());
    gui_application();
    EXPECT_FALSE(DecodeImageToIcon(reinterpret_cast<const uint8_t*>(png.data()), png.size()).isNull());
    EXPECT_TRUE(BitmapToIcon(QImage()).isNull());
}

class Skin : public ::testing::Test {
protected:
    void TearDown() override { FreeSkinResources(); }
    test_support::temp_dir dir_;
};

TEST_F(Skin, TheShippedSkinLoads)
{
    EXPECT_TRUE(GetSkinImage("FrameTitleBg").isNull());
    EXPECT_EQ(GetSkinText("CloseTitle"), "");
    ASSERT_TRUE(LoadSkinResources(kResources + "/" + kSkinDescriptionFile, kResources));
    EXPECT_EQ(GetSkinImage("FrameTitleBg").size(), QSize(640, 32));
    EXPECT_FALSE(GetSkinImage("UpdateBg").isNull());
    EXPECT_EQ(GetSkinIcon("Main").size(), QSize(32, 32));
    EXPECT_EQ(GetSkinText("CloseTitle"), "Exit");
    EXPECT_NE(GetSkinText("CloseTip"), "");
    EXPECT_TRUE(GetSkinImage("framtitlebg").isNull());
}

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
    QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString(dir_.path() + "/one.png"));
    QImage(8, 8, QImage::Format_RGB32).save(QString::fromStdString(dir_.path() + "/two.png"));
    EXPECT_FALSE(LoadSkinResources(path, dir_.path()));  // no TextResource, and the comment
    EXPECT_EQ(GetSkinImage("A").size(), QSize(4, 4));     // the first of the name
    EXPECT_EQ(GetSkinIcon("I").size(), QSize(16, 32));
    EXPECT_EQ(GetSkinText("anything"), "");
    EXPECT_FALSE(LoadSkinResources(dir_.path() + "/missing.xml", dir_.path()));
}

// Every picture the desktop ships, side by side, for people to look at: screenshots/ in the build folder.
TEST(ShippedImages, SheetForReview)
{
    ResourceLoader loader;
    ASSERT_EQ(loader.Load(kResources + "/" + ResourceLoader::kEnglishPackage), 0);
    LoadGlobalBitmaps();
    std::vector<QImage> images;
    for (const auto& [folder, name] : std::vector<std::pair<std::string, std::string>>{
             {"CloginDlg", "login_banner.bmp"}, {"public", "button_normal.bmp"}, {"public", "button_hover.bmp"},
             {"CMainFrame", "lamp_idle.bmp"}, {"CMainFrame", "lamp_来电振铃.bmp"},
             {"CLoginSettingsDlg", "settings_banner.bmp"}, {"COutDialAgentDlg", "agent.bmp"},
             {"UpdateTipsPage", "update_banner.bmp"}})
        if (const QImage* image = loader.GetBitmap(folder, name)) images.push_back(*image);
    for (int id : kGlobalBitmapIds) images.push_back(GetGlobalBitmap(id));
    for (const char* skin : {"FrameTitleBg.png", "UpdateBg.png", "Main.png"})
        images.emplace_back(QString::fromStdString(kResources + "/skin/" + skin));
    FreeGlobalBitmaps();
    int width = 0, height = 0;
    for (const QImage& image : images) {
        width = std::max(width, image.width());
        height += image.height() + 8;
    }
    QImage sheet(width + 16, height + 8, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(255, 255, 255));
    QPainter painter(&sheet);
    int y = 8;
    for (const QImage& image : images) {
        EXPECT_FALSE(image.isNull());
        painter.drawImage(8, y, image);
        y += image.height() + 8;
    }
    painter.end();
    std::filesystem::create_directories("screenshots");
    EXPECT_TRUE(sheet.save("screenshots/desktop_shipped_images.png"));
}

TEST(GlobalBitmaps, BuiltIntoTheProgram)
{
    EXPECT_TRUE(GetGlobalBitmap(704).isNull());
    LoadGlobalBitmaps();
    EXPECT_EQ(GetGlobalBitmap(704).size(), QSize(12, 12));
    for (int id : {345, 347, 348, 349}) EXPECT_EQ(GetGlobalBitmap(id).size(), QSize(24, 25)) << id;
    for (int id : {376, 377}) EXPECT_EQ(GetGlobalBitmap(id).size(), QSize(96, 29)) << id;
    EXPECT_TRUE(GetGlobalBitmap(1).isNull());
    FreeGlobalBitmaps();
    EXPECT_TRUE(GetGlobalBitmap(704).isNull());
}

}  // namespace

// The install script read into the model, from a plain "install.xml" or from the signed payload.

#include "installer/model/InstallModel.h"
#include "installer_fixture.h"

using namespace installer_test;
using namespace iInstallStruct;

namespace {

// Feeds small setup folders to Model and checks what product they yield or with what text they are
// refused. The Load helper writes the script as a plain install.xml and turns an InstallException
// into its text, so a test compares with "" for success; the payload test calls Model::Load
// itself, because there the script lies inside data.idt. The models get their system folders below
// dir/root, so a registry value a test writes there is what a model built afterwards finds. The
// public key has to be set before loading, since the signature is checked on the way.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { LoadTexts(); }

    // Loads the script from a setup folder with no payload; the exception's text, or "" when it loaded.
    std::string Load(Model& model, const std::string& xml)
    {
        // Replaces the script of an earlier call, so one test can load several scripts in turn
        // from the same folder.
        WriteAll(dir / "setup/install.xml", xml);
        try {
            model.Load(dir / "setup");
            return "";
        } catch (const InstErr::InstallException& e) {
            // Other exception types are not caught here and fail the test by themselves.
            return e.what();
        }
    }
    TempDir dir;
};

TEST_F(ModelTest, ReadsTheWholeScript)
{
    // Must lie in the setup folder before the script is loaded: its text is read into the product
    // then, and each "\n" comes out as "\r\n".
    WriteAll(dir / "setup/readme.txt", "line one\nline two\n");
    Model model(SystemFolders::Below(dir / "root"));
    ASSERT_EQ(Load(model, R"(<Setup Name="Orvantel" Version="1.V2.3.4" DefaultDir="{ProgramFileDir}\Orvantel"
                      DefaultFolder="Orvantel" NeedPathFile=" true " IsAddin="TRUE">
        <ReadmeText ShowPosition="End"><ReadmeFile Name="readme.txt"/>ignored</ReadmeText>
        <License>The licence text</License>
        <UserInterface><BkPicture Name="back"/></UserInterface>
        <FileGroup Name="main" SubDir="a\b"><Description>Main files</Description>
          <File Name="x.txt" NeedUnInstall="false" Overwriter="yes">Copying x</File>
          <Component Name="c.so" Version="1.V1.0.0" NeedRegister="true" ComPlusAppLevel="">
            <ComPlus><Property Name=" Flag " Type=" Bool " Value="true"/></ComPlus></Component>
          <Component Name="d.so"/>
          <Directory Name="bin"/></FileGroup>
        <FileGroup TargetLocation=""/>
        <Shell><Folder Name="{Folder}"><ShortCut Name="Client" TargetLocation="{TargetDir}\Client"/></Folder>
          <Desktop><ShortCut Name="Client" Description="d" TargetLocation="{TargetDir}\Client"/></Desktop></Shell>
        <RunApplications><RunApplication Name="{TargetDir}\readme.txt"/></RunApplications>
        <Servicess><Service Name="{TargetDir}\svc" ServiceName="svc"/></Servicess>
        <Servicess><Service Name="second" ServiceName="ignored"/></Servicess>
      </Setup>)"),
              "");
    const Product& p = model.product;
    EXPECT_EQ(p.Name, "Orvantel");
    EXPECT_EQ(p.macros.productName, "Orvantel");
    EXPECT_EQ(p.macros.ExpandDefaultDir(), dir / "root/opt/Orvantel");
    // Spaces around the word are dropped first, so " true " counts while "TRUE" does not.
    EXPECT_TRUE(p.NeedPathFile);
    EXPECT_FALSE(p.IsAddin);  // only the exact word true counts
    // The named file wins over the element's own text: "ignored" appears nowhere in the result.
    EXPECT_EQ(p.readme, "line one\r\nline two\r\n");
    EXPECT_EQ(p.readmePosition, Product::kEnd);
    EXPECT_EQ(p.license, "The licence text");
    EXPECT_EQ(p.userInterface.backgroundPicture, "back");
    ASSERT_EQ(p.fileGroups.size(), 2u);
    const FileGroup& g = *p.fileGroups[0];
    // The first group has no TargetLocation and the second an empty one; both end up with the
    // target folder's macro.
    EXPECT_EQ(g.TargetLocation, "{TargetDir}");
    // With no payload the sources lie in the setup folder itself; the backslash of "a\b" becomes a
    // slash and the folder ends in one.
    EXPECT_EQ(g.SourceFolder(p.macros), dir / "setup/a/b/");
    EXPECT_EQ(g.Description, "Main files");
    EXPECT_FALSE(g.files[0]->NeedUnInstall);
    // "yes" is not the word true, so it reads as false.
    EXPECT_FALSE(g.files[0]->Overwriter);
    EXPECT_EQ(g.files[0]->description, "Copying x");
    ASSERT_EQ(g.components.size(), 2u);
    EXPECT_TRUE(g.components[0]->NeedRegister);
    // An attribute that is present but empty stays empty; the default "4" is for a component that
    // lacks it, as d.so does.
    EXPECT_EQ(g.components[0]->ComPlusAppLevel, "");
    EXPECT_EQ(g.components[1]->ComPlusAppLevel, "4");
    ASSERT_EQ(g.components[0]->comPlus.properties.size(), 1u);
    // Name and type are trimmed like the flags: " Flag " gives "Flag" and " Bool " gives "Bool".
    EXPECT_EQ(g.components[0]->comPlus.properties[0].Name, "Flag");
    EXPECT_EQ(g.components[0]->comPlus.properties[0].Type, "Bool");
    EXPECT_EQ(g.directories[0].Name, "bin");
    EXPECT_EQ(p.fileGroups[1]->TargetLocation, "{TargetDir}");
    EXPECT_EQ(p.folders[0].shortcuts.shortcuts[0].Name, "Client");
    EXPECT_EQ(p.desktop.shortcuts[0].Description, "d");
    EXPECT_EQ(p.runApplications.programs.size(), 1u);
    // The script has two Servicess elements and the first one is taken, so the service named
    // "ignored" must not show up here.
    ASSERT_EQ(p.services.services.size(), 1u);
    EXPECT_EQ(p.services.services[0].ServiceName, "svc");
    EXPECT_FALSE(p.macros.packed);
}

TEST_F(ModelTest, RefusesScriptsItCannotUse)
{
    // A missing name, a missing version and a name that is a path ("../x") share one text. The
    // last script is complete, but the registry below dir/root knows no Base, so the add-on has
    // nothing to add to.
    const std::pair<const char*, const char*> cases[] = {
        {"<P Version=\"1\"/>", "The install script does not name the product and its version."},
        {"<P Name=\"x\"/>", "The install script does not name the product and its version."},
        {"<P Name=\"../x\" Version=\"1\"/>", "The install script does not name the product and its version."},
        {"not xml", "The install script cannot be opened or has no content."},
        {"<P Name=\"x\" Version=\"1\" IsAddin=\"true\"><OldProductList><OldProduct Name=\"Base\"/></OldProductList></P>",
         "This package adds to a product that is not installed on this computer."},
    };
    for (const auto& [xml, text] : cases) {
        // A new model for each script, so that nothing read from the one before can decide the
        // outcome.
        Model model(SystemFolders::Below(dir / "root"));
        EXPECT_EQ(Load(model, xml), text) << xml;
    }
}

TEST_F(ModelTest, AnAddOnOffersTheFolderOfItsOneInstalledProduct)
{
    // Two candidate products and a folder of the script's own, which is the fallback when the
    // candidates do not settle on one.
    const std::string script = R"(<P Name="Addon" Version="1" IsAddin="true" DefaultDir="/script/dir">
        <OldProductList><OldProduct Name="Base"/><OldProduct Name="Other"/></OldProductList></P>)";
    RegistryStore machine(dir / "root/registry/HKEY_LOCAL_MACHINE.ini");
    // An old product counts as installed by its "path" value under this key. With Base alone
    // recorded, /opt/Base replaces /script/dir.
    machine.SetString("SOFTWARE\\orvantel\\Base", "path", "/opt/Base");
    Model one(SystemFolders::Below(dir / "root"));
    ASSERT_EQ(Load(one, script), "");
    EXPECT_EQ(one.product.macros.defaultDir, "/opt/Base");
    // Now both listed products are installed and neither can be preferred, so the script's
    // /script/dir stands. This has to come after the first model was loaded.
    machine.SetString("SOFTWARE\\orvantel\\Other", "path", "/opt/Other");
    Model two(SystemFolders::Below(dir / "root"));
    ASSERT_EQ(Load(two, script), "");
    EXPECT_EQ(two.product.macros.defaultDir, "/script/dir");
}

TEST_F(ModelTest, AReadmeFileWithoutANameLeavesTheReadmeEmpty)
{
    Model model(SystemFolders::Below(dir / "root"));
    // The nameless ReadmeFile still displaces the element's text: "text" is not used as a
    // fallback.
    ASSERT_EQ(Load(model, "<P Name=\"x\" Version=\"1\"><ReadmeText>text<ReadmeFile/></ReadmeText></P>"), "");
    EXPECT_EQ(model.product.readme, "");
}

TEST_F(ModelTest, TakesThePayloadOnlyWithItsSignature)
{
    TestKey key;
    TestKey stranger;
    // The same payload serves all three attempts below, so a refusal can come from its signature
    // and not from its content.
    MakeZip(dir / "setup/data.idt", {{"install.xml", "<P Name=\"Packed\" Version=\"1\"/>"}});
    Model unsigned_(SystemFolders::Below(dir / "root"));
    unsigned_.publicKey = key.publicKey;
    EXPECT_THROW(unsigned_.Load(dir / "setup"), InstErr::InstallException);

    stranger.Sign(dir / "setup/data.idt");
    Model foreign(SystemFolders::Below(dir / "root"));
    // The signature is there now but made with the stranger's key, while the model expects the
    // other one.
    foreign.publicKey = key.publicKey;
    try {
        foreign.Load(dir / "setup");
        // Reached when Load does not throw; without it a payload wrongly accepted would pass
        // unnoticed.
        ADD_FAILURE() << "a payload signed by another key is refused";
    } catch (const InstErr::InstallException& e) {
        EXPECT_STREQ(e.what(), "The setup package is not signed by the publisher or has been changed. Nothing was installed.");
    }

    // Signing again replaces the stranger's signature, and the unchanged payload is now accepted.
    key.Sign(dir / "setup/data.idt");
    Model model(SystemFolders::Below(dir / "root"));
    model.publicKey = key.publicKey;
    ASSERT_TRUE(model.Load(dir / "setup"));
    EXPECT_EQ(model.product.Name, "Packed");
    EXPECT_TRUE(model.product.macros.packed);
    EXPECT_EQ(model.publicKey.size(), 32u);
    EXPECT_EQ(Model(SystemFolders::Below(dir / "root")).publicKey.size(), 32u);  // the build's pinned key
}

}  // namespace

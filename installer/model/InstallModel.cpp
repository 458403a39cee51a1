// Reading the install script into the model.

#include "installer/model/InstallModel.h"

#include "installer/model/InstallTexts.h"
#include "installer/model/PayloadSignature.h"
#include "platform/files.h"

#include <sstream>
#include <unistd.h>

namespace InstErr {

// The key is looked up here, when the exception is made, so message_ holds the finished text and
// the throw sites below pass only a key such as "PackIsOld".
InstallException::InstallException() : message_(InstallerText("UnknowError")) {}
InstallException::InstallException(const char* key) : message_(InstallerText(key)) {}

}  // namespace InstErr

namespace iInstallStruct {

namespace {

constexpr const char* kPayload = "data.idt";
// Appended to the payload's whole file name, so the signature of "data.idt" is looked for in
// "data.idt.sig".
constexpr const char* kSignatureSuffix = ".sig";
// Names the script both as a loose file in the program folder and as the entry inside the payload.
constexpr const char* kScript = "install.xml";

// The attribute's text; an absent attribute gives an empty text.
std::string Attribute(Node node, const char* name)
{
    std::string value;
    Document::GetAttribute(node, name, value);
    return value;
}

// Sets flag only when the attribute is present and not empty.
void ReadBool(Node node, const char* name, bool& flag)
{
    const std::string value = Attribute(node, name);
    // An absent or empty attribute keeps the member's default, while a present one that ParseBool
    // doesn't accept turns the flag off: "yes" gives false.
    if (!value.empty()) flag = ParseBool(value);
}

std::string Text(Node node)
{
    std::string text;
    Document::GetNodeText(node, text);
    return text;
}

// The readme or licence: the named file's lines, or the element's own text.
std::string ReadDocument(Node element, const char* fileChild, const std::string& programFolder)
{
    const Node file = element.child(fileChild);
    // The element's own text counts only when the file child is absent. A file child without a
    // Name gives an empty document, not that text.
    if (!file) return Text(element);
    const std::string name = Attribute(file, "Name");
    std::string text;
    // programFolder must already end in a slash, since the name is appended directly; Model::Load
    // sees to that before parsing. The script may write the name with backslashes:
    // "docs\readme.txt" is opened as "docs/readme.txt".
    if (!name.empty()) ReadTextFile(programFolder + ToForwardSlashes(name), text);
    return text;
}

}  // namespace

// Only the exact lower-case word counts, apart from surrounding space: "True" and "1" are false.
bool ParseBool(const std::string& text) { return Trimmed(text) == "true"; }

// Appends to text instead of replacing it, and gives each line a CRLF ending whatever the file
// used. "a\nb" and "a\r\nb\r\n" both add "a\r\nb\r\n", as a last line without a line break gets
// one too.
void ReadTextFile(const std::string& path, std::string& text)
{
    std::string content;
    platform::read_file(path, content);
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) {
        // getline splits at "\n" only, so a CRLF file leaves the "\r" on the line; kept, it would
        // be doubled when the ending is added.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        text += line + "\r\n";
    }
}

void FileItem::Load(Document&, Node node)
{
    Name = Attribute(node, "Name");
    description = Text(node);
    ReadBool(node, "NeedUnInstall", NeedUnInstall);
    ReadBool(node, "Overwriter", Overwriter);
}

void ComPlus::Load(Document&, Node node)
{
    // Name and Type are trimmed, but Value is kept as written because space in it may matter.
    for (Node p : node.children("Property"))
        properties.push_back({Trimmed(Attribute(p, "Name")), Trimmed(Attribute(p, "Type")), Attribute(p, "Value")});
}

void Component::Load(Document& doc, Node node)
{
    Name = Attribute(node, "Name");
    Version = Attribute(node, "Version");
    ComPlusApp = Attribute(node, "ComPlusApp");
    // The default "4" stands in only for an absent attribute; one that is present but empty stays
    // empty.
    ComPlusAppLevel = node.attribute("ComPlusAppLevel") ? Attribute(node, "ComPlusAppLevel") : "4";
    ReadBool(node, "IsService", IsService);
    ReadBool(node, "NeedRegister", NeedRegister);
    ReadBool(node, "IsShare", IsShare);
    ReadBool(node, "UnRegister", UnRegister);
    ReadBool(node, "NeedUnInstall", NeedUnInstall);
    ReadBool(node, "ComPlusAccessCheck", ComPlusAccessCheck);
    ReadBool(node, "Overwriter", Overwriter);
    if (const Node first = node.child("ComPlus")) comPlus.Load(doc, first);
}

void DirectoryItem::Load(Document&, Node node) { Name = Attribute(node, "Name"); }

void FileGroup::Load(Document& doc, Node node)
{
    Name = Attribute(node, "Name");
    TargetLocation = Attribute(node, "TargetLocation");
    // A group without a target goes to the product's folder, stored as a macro and not yet
    // expanded, because the folder can still change after loading.
    if (TargetLocation.empty()) TargetLocation = "{TargetDir}";
    SubDir = Attribute(node, "SubDir");
    Description = Text(node.child("Description"));
    // Files, components and directories go to separate lists: script order holds within each kind,
    // but how the kinds were interleaved is lost.
    for (Node child : node.children("File")) {
        files.push_back(std::make_unique<FileItem>());
        files.back()->Load(doc, child);
    }
    for (Node child : node.children("Component")) {
        components.push_back(std::make_unique<Component>());
        components.back()->Load(doc, child);
    }
    for (Node child : node.children("Directory")) {
        directories.emplace_back();
        directories.back().Load(doc, child);
    }
}

void Shortcut::Load(Document&, Node node)
{
    Name = Attribute(node, "Name");
    Description = Attribute(node, "Description");
    TargetLocation = Attribute(node, "TargetLocation");
}

void ShortcutGroup::Load(Document& doc, Node node)
{
    for (Node child : node.children("ShortCut")) {
        shortcuts.emplace_back();
        shortcuts.back().Load(doc, child);
    }
}

void Folder::Load(Document& doc, Node node)
{
    Name = Attribute(node, "Name");
    // The ShortCut elements stand directly under the folder's own element, so the group is loaded
    // from the same node.
    shortcuts.Load(doc, node);
}

void RunApplication::Load(Document&, Node node) { Name = Attribute(node, "Name"); }

void RunApplications::Load(Document& doc, Node node)
{
    for (Node child : node.children("RunApplication")) {
        programs.emplace_back();
        programs.back().Load(doc, child);
    }
}

void Service::Load(Document&, Node node)
{
    Name = Attribute(node, "Name");
    ServiceName = Attribute(node, "ServiceName");
}

void Servicess::Load(Document& doc, Node node)
{
    for (Node child : node.children("Service")) {
        services.emplace_back();
        services.back().Load(doc, child);
    }
}

void UISetting::Load(Document&, Node node) { backgroundPicture = Attribute(node.child("BkPicture"), "Name"); }

void OldProduct::Load(Document&, Node node) { Name = Attribute(node, "Name"); }

void OldProduct::LookUpPath(const PathMacros& context)
{
    // A product without this registry value gets an empty folder, which Product::Load takes as not
    // installed. Longer paths are cut to 260 bytes.
    installedFolder = RegistryStore(context.MachineFile()).GetString("SOFTWARE\\orvantel\\" + Name, "path").value_or("").substr(0, 260);
}

// Fills the macros as it goes, and later steps rely on them. It appends to its lists without
// clearing them, so a product is loaded only once.
void Product::Load(Document& doc, Node root)
{
    if (!root.attribute("Name") || !root.attribute("Version")) throw InstErr::InstallException("ReadInstallerXMLError");
    Name = Attribute(root, "Name");
    Version = Attribute(root, "Version");
    // The name names the product's journal folder and registry keys: it must be a plain name.
    if (macros.JournalPathFor(Name).empty()) throw InstErr::InstallException("ReadInstallerXMLError");
    macros.productName = Name;
    macros.productIcon = Attribute(root, "Icon");
    macros.defaultDir = Attribute(root, "DefaultDir");
    macros.defaultFolder = Attribute(root, "DefaultFolder");
    ReadBool(root, "NeedPathFile", NeedPathFile);
    ReadBool(root, "IsAddin", IsAddin);
    if (const Node node = root.child("ReadmeText")) {
        readme = ReadDocument(node, "ReadmeFile", macros.programFolder);
        const std::string position = Attribute(node, "ShowPosition");
        // Any other value, or none, leaves readmePosition at its default.
        if (position == "End") readmePosition = kEnd;
        if (position == "NeverShow") readmePosition = kNeverShow;
    }
    if (const Node node = root.child("License")) license = ReadDocument(node, "LicenseFile", macros.programFolder);
    if (const Node node = root.child("UserInterface")) userInterface.Load(doc, node);
    // An add-in needs a product to go into: old products without a recorded folder are dropped,
    // and if none is left the install stops here.
    if (IsAddin) {
        for (Node node : root.child("OldProductList").children("OldProduct")) {
            OldProduct old;
            old.Load(doc, node);
            old.LookUpPath(macros);
            if (!old.installedFolder.empty()) oldProducts.push_back(old);
        }
        if (oldProducts.empty()) throw InstErr::InstallException("PackIsOld");
        // A single match replaces the script's DefaultDir, so this must come after that attribute
        // is read. With two or more, the script's default stands and oldProducts keeps the
        // candidates.
        if (oldProducts.size() == 1) macros.defaultDir = oldProducts.front().installedFolder;
    }
    for (Node node : root.children("FileGroup")) {
        fileGroups.push_back(std::make_unique<FileGroup>());
        fileGroups.back()->Load(doc, node);
    }
    if (const Node shell = root.child("Shell")) {
        for (Node node : shell.children("Folder")) {
            folders.emplace_back();
            folders.back().Load(doc, node);
        }
        if (const Node node = shell.child("Desktop")) desktop.Load(doc, node);
    }
    if (const Node node = root.child("RunApplications")) runApplications.Load(doc, node);
    // The element name carries the double "s" in the script too; a corrected spelling here would
    // find no services.
    if (const Node node = root.child("Servicess")) services.Load(doc, node);
}

Model::Model(SystemFolders folders) : product(std::move(folders)), publicKey(PinnedPayloadKey()) {}

bool Model::Load(const std::string& programFolder)
{
    PathMacros& macros = product.macros;
    // File names are appended to this folder without a separator, here and in ReadDocument.
    macros.programFolder = EnsureSlash(programFolder);
    const std::string payload = macros.programFolder + kPayload;
    // F_OK asks only whether the payload exists. One that exists but can't be read still goes to
    // the signature check and doesn't fall back to the loose script.
    if (::access(payload.c_str(), F_OK) != 0) {
        std::string script;
        platform::read_file(macros.programFolder + kScript, script);
        ParseInstallXml(script);
        return true;
    }
    // A payload is parsed only once its signature holds, and the reader keeps the very bytes that were
    // checked: the file may change while the wizard waits, and with --system it is a user's file.
    std::string bytes;
    std::string signature;
    platform::read_file(payload, bytes);
    platform::read_file(payload + kSignatureSuffix, signature);
    if (!VerifyPayload(bytes, signature, publicKey)) throw InstErr::InstallException("PayloadSignatureError");
    std::string script;
    try {
        // Hands over the same buffer that was verified; bytes must not be used after the move.
        macros.archive.OpenBytes(std::move(bytes), payload);
    } catch (const std::exception&) {
        // Archive errors become an InstallException, so callers get the same type and text as for
        // a script that can't be parsed.
        throw InstErr::InstallException("OpenInstallerXMLError");
    }
    try {
        macros.archive.ExtractToText(kScript, script);
    } catch (const std::exception&) {
        // an unreadable script shows up below
    }
    ParseInstallXml(script);
    // Set only after the script has loaded: a throw above leaves packed as it was.
    macros.packed = true;
    return true;
}

void Model::ParseInstallXml(const std::string& xml)
{
    Document doc;
    Node root;
    if (!doc.LoadXml(xml, &root) || !root) throw InstErr::InstallException("OpenInstallerXMLError");
    // Nodes are handles into doc, which ends with this function, so the Load methods must copy
    // what they keep and never store a Node.
    product.Load(doc, root);
}

}  // namespace iInstallStruct

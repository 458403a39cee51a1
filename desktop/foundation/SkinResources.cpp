/*
 * Turns an XML description into three registries looked up by name, and separately holds a fixed
 * array of built-in bitmaps. LoadSkinResources parses the file and gives each section to the Load
 * of its registry, which stores attributes and full paths; pixels are decoded only when GetImage
 * or GetIcon is called. Registries and bitmaps are globals of this file without a lock, so loading
 * and freeing must not overlap with lookups on another thread. Before loading, lookups give a null
 * image or an empty text.
 */
#include "desktop/foundation/SkinResources.h"

#include "desktop/foundation/Utilities.h"

#include <QString>

#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<CTextResource> g_texts;
std::unique_ptr<CImageResource> g_images;
std::unique_ptr<CIconResource> g_icons;
// Slot i belongs to kGlobalBitmapIds[i]; loading and lookup both rely on that shared order.
QImage g_globalBitmaps[std::size(kGlobalBitmapIds)];

// Reads one attribute into text; false when it is missing.
bool Read(ovXML::Node item, const char* name, std::string& text)
{
    return ovXML::CXMLDOMInterface::GetAttribute(item, name, text);
}

// The result tells only whether the attribute is there, not whether it is a number: atoi turns a
// text such as "abc" into 0, and the result is still true.
bool Read(ovXML::Node item, const char* name, int32_t& number)
{
    std::string text;
    const bool found = Read(item, name, text);
    number = std::atoi(text.c_str());
    return found;
}

// Calls take(child) for every child node of the section; false when a child is missing or take fails.
template <typename Take>
bool ForEachItem(ovXML::Node section, Take take)
{
    bool complete = true;
    const int count = ovXML::CXMLDOMInterface::GetChildCount(section, nullptr);
    for (int i = 0; i < count; ++i) {
        ovXML::Node child;
        ovXML::CXMLDOMInterface::GetChild(section, &child, nullptr, i);
        // A missing child makes the result false but does not end the loop, so the items after it
        // are still loaded.
        if (!child) {
            complete = false;
            continue;
        }
        // take stands on the left of && so that it runs even after an earlier failure; the other
        // way round, the first incomplete item would keep the rest from being stored. The Read
        // calls in the Load methods are ordered this way for the same reason.
        complete = take(child) && complete;
    }
    return complete;
}

QImage ReadImage(const std::string& path) { return QImage(QString::fromStdString(path)); }

// Creates the registry from args (the base folder for images and icons, nothing for texts) and
// fills it. When the section is not found it returns before touching the registry, so the content
// of an earlier load stays in place.
template <typename Registry, typename... Args>
bool LoadSection(ovXML::CXMLDOMInterface& xml, ovXML::Node root, const char* tag, std::unique_ptr<Registry>& registry,
                 Args&&... args)
{
    ovXML::Node section;
    if (!ovXML::CXMLDOMInterface::GetChild(root, &section, tag, 0)) return false;
    registry = std::make_unique<Registry>(std::forward<Args>(args)...);
    return registry->Load(xml, section);
}

}  // namespace

bool CImageResource::Load(ovXML::CXMLDOMInterface&, ovXML::Node section)
{
    Clear();
    if (!section) return true;
    return ForEachItem(section, [this](ovXML::Node node) {
        ImageItem item;
        std::string file;
        bool complete = Read(node, "id", item.id);
        complete = Read(node, "name", item.name) && complete;
        complete = Read(node, "filename", file) && complete;
        complete = Read(node, "height", item.height) && complete;
        complete = Read(node, "weight", item.weight) && complete;
        // Plain joining, which relies on the separator LoadSkinResources puts at the end of the
        // folder: "/opt/app/skin/" and "logo.bmp" give "/opt/app/skin/logo.bmp".
        item.filename = folder_ + file;
        items_.emplace(item.name, item);  // the first of a name stays
        return complete;
    });
}

QImage CImageResource::GetImage(const std::string& name) const
{
    const auto found = items_.find(name);
    return found == items_.end() ? QImage() : ReadImage(found->second.filename);
}

bool CIconResource::Load(ovXML::CXMLDOMInterface&, ovXML::Node section)
{
    Clear();
    if (!section) return true;
    return ForEachItem(section, [this](ovXML::Node node) {
        IconItem item;
        std::string file;
        bool complete = Read(node, "id", item.id);
        complete = Read(node, "name", item.name) && complete;
        complete = Read(node, "filename", file) && complete;
        complete = Read(node, "pix", item.pix) && complete;
        complete = Read(node, "height", item.height) && complete;
        complete = Read(node, "weight", item.weight) && complete;
        item.filename = folder_ + file;
        // As with images, emplace does not overwrite, so the first item of a name wins.
        items_.emplace(item.name, item);
        return complete;
    });
}

QImage CIconResource::GetIcon(const std::string& name) const
{
    const auto found = items_.find(name);
    if (found == items_.end()) return QImage();
    const QImage image = ReadImage(found->second.filename);
    // Without a positive size in both directions the icon is returned as large as its file has it.
    if (image.isNull() || found->second.height <= 0 || found->second.weight <= 0) return image;
    // The height attribute is passed as the width and weight as the height: height 32 and weight
    // 16 give an image 32 wide and 16 high, stretched if the file has other proportions.
    return image.scaled(found->second.height, found->second.weight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool CTextResource::Load(ovXML::CXMLDOMInterface&, ovXML::Node section)
{
    Clear();
    if (!section) return true;
    return ForEachItem(section, [this](ovXML::Node node) {
        TextItem item;
        bool complete = Read(node, "id", item.id);
        complete = Read(node, "name", item.name) && complete;
        // The outcome of this call is not counted, so an item without text does not make the
        // section incomplete.
        ovXML::CXMLDOMInterface::GetNodeText(node, item.text);
        items_.emplace(item.name, item);
        return complete;
    });
}

std::string CTextResource::GetText(const std::string& name) const
{
    const auto found = items_.find(name);
    return found == items_.end() ? std::string() : found->second.text;
}

bool LoadSkinResources(const std::string& path, const std::string& folder)
{
    std::string base = folder.empty() ? GetModulePath() : folder;
    // back() needs a text that is not empty; GetModulePath guarantees one, as its result ends with
    // a slash even when the program folder is unknown.
    if (base.back() != '/') base += '/';
    ovXML::CXMLDOMInterface xml;
    ovXML::Node root;
    // A description that cannot be read ends the load here, before any registry is replaced.
    if (!xml.LoadFile(path, &root) || !root) return false;
    bool complete = LoadSection(xml, root, "ImageResource", g_images, base);
    complete = LoadSection(xml, root, "IconResource", g_icons, base) && complete;
    complete = LoadSection(xml, root, "TextResource", g_texts) && complete;
    return complete;
}

// Images and texts handed out earlier stay valid, since the lookups return them by value.
void FreeSkinResources()
{
    g_texts.reset();
    g_images.reset();
    g_icons.reset();
}

QImage GetSkinImage(const std::string& name) { return g_images ? g_images->GetImage(name) : QImage(); }
QImage GetSkinIcon(const std::string& name) { return g_icons ? g_icons->GetIcon(name) : QImage(); }
std::string GetSkinText(const std::string& name) { return g_texts ? g_texts->GetText(name) : std::string(); }

void LoadGlobalBitmaps()
{
    // The number is the file's name among the Qt resources: 704 is read from
    // ":/desktop/bitmaps/704.xpm".
    for (size_t i = 0; i < std::size(kGlobalBitmapIds); ++i)
        g_globalBitmaps[i] = QImage(QString(":/desktop/bitmaps/%1.xpm").arg(kGlobalBitmapIds[i]));
}

void FreeGlobalBitmaps()
{
    for (QImage& bitmap : g_globalBitmaps) bitmap = QImage();
}

// Returns a reference to the slot itself, not a copy, so a caller that keeps it sees a null image
// after FreeGlobalBitmaps. The static empty image gives an unknown number something lasting to
// refer to.
const QImage& GetGlobalBitmap(int32_t resourceId)
{
    static const QImage none;
    for (size_t i = 0; i < std::size(kGlobalBitmapIds); ++i)
        if (kGlobalBitmapIds[i] == resourceId) return g_globalBitmaps[i];
    return none;
}

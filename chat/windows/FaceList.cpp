/*
 * Reads the face configuration into a list and finds faces in it by id, index or tip. The find
 * methods return pointers into the list's own containers, so these are void after the next Clear()
 * or ParseFaceConfig(); null means no such face.
 */
#include "chat/windows/FaceList.h"

#include "chat/ChatUtils.h"

namespace parlone {

const FaceItem* FaceList::ById(int id) const
{
    for (const FaceItem& face : faces) {
        if (face.id == id)
            return &face;
    }
    return nullptr;
}

const FaceItem* FaceList::ByIndex(int index) const
{
    // Faces with a non-numeric file title share index -1; for that index the first in file order
    // is returned.
    for (const FaceItem& face : faces) {
        if (face.index == index)
            return &face;
    }
    return nullptr;
}

const FaceItem* FaceList::ByTip(const QString& tip) const
{
    const auto found = byTip.find(tip);
    return found == byTip.end() ? nullptr : &found->second;
}

void FaceList::Clear()
{
    *this = FaceList{};
}

bool ParseFaceConfig(const QString& path, const QString& base, FaceList& list)
{
    // Cleared before loading, so a failed load leaves an empty list and not the old faces.
    list.Clear();
    FaceConfigXml xml;
    if (!xml.Load(path))
        return false;
    const pugi::xml_node root = xml.Root();
    auto number = [&](const char* name) { return TextToInt(FaceConfigXml::Attribute(root, name)); };
    list.itemWidth = number("item_width");
    list.itemHeight = number("item_height");
    list.zoomWidth = number("zoom_width");
    list.zoomHeight = number("zoom_height");
    list.rows = number("row");
    list.columns = number("col");
    for (pugi::xml_node node = FaceConfigXml::FirstFace(root); node; node = FaceConfigXml::NextFace(node)) {
        FaceItem face;
        face.id = TextToInt(FaceConfigXml::Attribute(node, "id"));
        face.tip = FaceConfigXml::Attribute(node, "tip");
        const QString file = FaceConfigXml::Attribute(node, "file");
        face.file = base + file;
        const QString title = GetFileTitle(file);
        // A title of "12" gives index 12, "smile" gives -1, and an empty title gives 0.
        face.index = title.isEmpty() ? 0 : IsAllDigits(title) ? TextToInt(title) : -1;
        list.faces.push_back(face);
        list.byTip[face.tip] = face;
    }
    return true;
}

}  // namespace parlone

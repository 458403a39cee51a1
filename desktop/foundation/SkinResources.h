#pragma once
// Skin material described by "resource.xml" in the program folder: image files, icon files and short
// texts, each under a name of its own. Files are read only when asked for. Also the seven bitmaps that
// the main frame draws, built into the program as Qt resources.

#include "desktop/foundation/XmlDom.h"

#include <QImage>

#include <cstdint>
#include <map>
#include <string>

class CResourceItem {
public:
    enum Kind { Text = 1, Image = 2, Icon = 3 };

    explicit CResourceItem(int32_t kind) : kind(kind) {}
    virtual ~CResourceItem() = default;
    // Replaces the registry with the items under the section node. False when an item lacks one of its
    // attributes (it is still stored, with 0 or an empty text there); a null node gives true.
    virtual bool Load(ovXML::CXMLDOMInterface& xml, ovXML::Node section) = 0;
    virtual void Clear() = 0;

    const int32_t kind;
};

struct ImageItem {
    int32_t id = 0;
    std::string name;
    std::string filename;  // the full path
    int32_t height = 0;
    int32_t weight = 0;
};

struct IconItem {
    int32_t id = 0;
    std::string name;
    std::string filename;  // the full path
    int32_t height = 0;    // the icon's width
    int32_t weight = 0;    // the icon's height
    int32_t pix = 0;
};

struct TextItem {
    int32_t id = 0;
    std::string name;
    std::string text;
};

class CImageResource : public CResourceItem {
public:
    explicit CImageResource(std::string folder) : CResourceItem(Image), folder_(std::move(folder)) {}
    bool Load(ovXML::CXMLDOMInterface& xml, ovXML::Node section) override;
    void Clear() override { items_.clear(); }
    QImage GetImage(const std::string& name) const;  // read anew on every call; null when missing

private:
    std::string folder_;  // what file names are relative to, with a trailing separator
    std::map<std::string, ImageItem> items_;
};

class CIconResource : public CResourceItem {
public:
    explicit CIconResource(std::string folder) : CResourceItem(Icon), folder_(std::move(folder)) {}
    bool Load(ovXML::CXMLDOMInterface& xml, ovXML::Node section) override;
    void Clear() override { items_.clear(); }
    QImage GetIcon(const std::string& name) const;  // height wide and weight high; null when missing

private:
    std::string folder_;
    std::map<std::string, IconItem> items_;
};

class CTextResource : public CResourceItem {
public:
    CTextResource() : CResourceItem(Text) {}
    bool Load(ovXML::CXMLDOMInterface& xml, ovXML::Node section) override;
    void Clear() override { items_.clear(); }
    std::string GetText(const std::string& name) const;  // empty when missing

private:
    std::map<std::string, TextItem> items_;
};

constexpr const char* kSkinDescriptionFile = "resource.xml";

// Reads the description; file names in it are relative to folder (the program folder when empty). The
// sections found are loaded; false when one of the three is missing or one of its items is incomplete.
bool LoadSkinResources(const std::string& path, const std::string& folder = std::string());
void FreeSkinResources();
QImage GetSkinImage(const std::string& name);
QImage GetSkinIcon(const std::string& name);
std::string GetSkinText(const std::string& name);

// The seven built-in bitmaps, by their resource numbers.
constexpr int32_t kGlobalBitmapIds[] = {704, 347, 349, 348, 345, 377, 376};
void LoadGlobalBitmaps();
void FreeGlobalBitmaps();
const QImage& GetGlobalBitmap(int32_t resourceId);  // a null image for another number or before loading

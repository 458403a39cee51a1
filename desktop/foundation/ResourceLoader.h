#pragma once
// The language package: one zip archive per language ("resource_cn.zip", "resource_en.zip") holding the
// text table "language.ini" and the images "<folder>/<name>.bmp" (any format the image decoder reads).
// Load reads everything into memory at once; lookups never touch the archive. One loader per process;
// every operation holds its lock, so a lookup never sees a half-loaded package.
//
// When a package cannot be read the program still has words: LoadBuiltIn takes the English texts built
// into the program (no images).

#include <QIcon>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class ResourceLoader {
public:
    static constexpr const char* kNotFound = "STRING_NOT_FOUND";
    static constexpr const char* kChinesePackage = "resource_cn.zip";
    static constexpr const char* kEnglishPackage = "resource_en.zip";
    // Entries above this size are passed over: a package cannot make the program allocate without bound.
    static constexpr uint64_t kMaxEntryBytes = 64ull * 1024 * 1024;

    static ResourceLoader& GetInstance();

    ResourceLoader() = default;
    ~ResourceLoader();
    ResourceLoader(const ResourceLoader&) = delete;
    ResourceLoader& operator=(const ResourceLoader&) = delete;

    // Replaces the whole content. 0 loaded; -1 the archive cannot be opened; -2 its entries cannot be
    // listed. After a failure the loader is empty and LastError says why.
    int32_t Load(const std::string& path);
    // Replaces the content with the built-in English texts. 0, or -1 when they cannot be read.
    int32_t LoadBuiltIn();
    std::string LastError();

    // The text, or kNotFound; with expandNewlines every backslash and "n" becomes a line feed.
    std::string GetString(const std::string& section, const std::string& key, bool expandNewlines = false);
    // The loader's image (the same on every call, valid until the next Load or Free); null when missing.
    const QImage* GetBitmap(const std::string& folder, const std::string& name);

    int32_t Free();                          // empties texts and images; the archive stays open
    int32_t Open(const std::string& path);   // 0, or -1
    int32_t Close();                         // 0

    // Adds the lines of a language table to the texts. -1 for an empty buffer.
    int32_t ParseLanguageText(const char* bytes, size_t length);

private:
    void CloseLocked();
    void ReleaseContents();

    void* archive_ = nullptr;  // minizip's handle
    std::map<std::string, std::map<std::string, std::string>> texts_;
    std::map<std::string, std::map<std::string, QImage>> bitmaps_;
    std::string lastError_;
    std::mutex mutex_;
};

// Decodes image bytes into premultiplied 32-bit pixels (blue, green, red, alpha in memory); a null image
// when the bytes are no image the decoder reads.
QImage DecodeImageToDib(const uint8_t* bytes, size_t count);
QIcon BitmapToIcon(const QImage& bitmap);  // a null icon for a null image
QIcon DecodeImageToIcon(const uint8_t* bytes, size_t count);

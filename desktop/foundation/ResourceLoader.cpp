/*
 * Fills two maps, texts by section and key and images by folder and name, and answers lookups from
 * them. Load lists a zip package's entries, inflates those it wants and passes them to
 * ParseLanguageText or DecodeImageToDib; LoadBuiltIn feeds the parser alone, from a Qt resource.
 * One mutex guards the maps, the archive handle and the last error. It is not recursive, so
 * ReleaseContents and ParseLanguageText take no lock and are called here with it held.
 */
#include "desktop/foundation/ResourceLoader.h"

#include "platform/zip_archive.h"

#include <QFile>
#include <QPixmap>

#include <minizip/unzip.h>
#include <stb/stb_image.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char* const kLanguageEntry = "language.ini";
const char* const kImageExtension = ".bmp";
const char* const kIniExtension = ".ini";
const char* const kBuiltInTexts = ":/desktop/language_en.ini";
constexpr size_t kMaxEntryName = 1024;

// The position lets ReadEntry jump straight to an entry after the listing has moved on.
struct Entry {
    std::string name;
    uint64_t size;
    unz64_file_pos position;
};

// The archive's entries in order, without directories. -2 when one cannot be read.
int32_t ListEntries(unzFile archive, std::vector<Entry>& entries)
{
    for (int status = unzGoToFirstFile(archive); status != UNZ_END_OF_LIST_OF_FILE; status = unzGoToNextFile(archive)) {
        // The end of the list stops the loop, so any other status here is a real failure; Load
        // then uses none of the entries gathered so far.
        if (status != UNZ_OK) return -2;
        unz_file_info64 info;
        char name[kMaxEntryName];
        if (unzGetCurrentFileInfo64(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return -2;
        Entry entry{name, info.uncompressed_size, {}};
        if (unzGetFilePos64(archive, &entry.position) != UNZ_OK) return -2;
        // A slash of either kind at the end marks a directory, which has no content to load.
        if (entry.name.empty() || entry.name.back() == '\\' || entry.name.back() == '/') continue;
        entries.push_back(std::move(entry));
    }
    return 0;
}

// The entry's bytes; false when it cannot be inflated, is larger than allowed or fails its check sum.
bool ReadEntry(unzFile archive, const Entry& entry, std::vector<uint8_t>& bytes)
{
    // The size the archive states is checked before the buffer is made, so an excessive claim
    // costs no memory.
    if (entry.size > ResourceLoader::kMaxEntryBytes) return false;
    unz64_file_pos position = entry.position;
    if (unzGoToFilePos64(archive, &position) != UNZ_OK || unzOpenCurrentFile(archive) != UNZ_OK) return false;
    bytes.resize(static_cast<size_t>(entry.size));
    const int read = bytes.empty() ? 0 : unzReadCurrentFile(archive, bytes.data(), static_cast<unsigned>(bytes.size()));
    // Closed before the result is judged, so that a failed read does not leave the entry open. An
    // error gives a negative count, which matches no size.
    const int closed = unzCloseCurrentFile(archive);  // checks the CRC once everything was read
    return read == static_cast<int>(bytes.size()) && closed == UNZ_OK;
}

}  // namespace

ResourceLoader& ResourceLoader::GetInstance()
{
    static ResourceLoader instance;  // made once, under the compiler's own lock
    return instance;
}

ResourceLoader::~ResourceLoader() { CloseLocked(); }

void ResourceLoader::CloseLocked()
{
    // The handle is set to null afterwards, so a second call does nothing.
    if (archive_) unzClose(static_cast<unzFile>(archive_));
    archive_ = nullptr;
}

void ResourceLoader::ReleaseContents()
{
    texts_.clear();
    bitmaps_.clear();
}

int32_t ResourceLoader::Load(const std::string& path)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // The old contents go first: a load that fails leaves the maps empty, not filled with the
    // previous language.
    ReleaseContents();
    CloseLocked();
    archive_ = platform::open_zip_archive(path);
    if (!archive_) {
        lastError_ = "the language package " + path + " cannot be opened as a zip archive";
        return -1;
    }
    std::vector<Entry> entries;
    if (ListEntries(static_cast<unzFile>(archive_), entries) != 0) {
        lastError_ = "the entries of the language package " + path + " cannot be read";
        return -2;
    }
    for (const Entry& entry : entries) {
        const size_t dot = entry.name.rfind('.');
        if (dot == std::string::npos) continue;
        const std::string extension = entry.name.substr(dot);
        // The whole entry name is compared, so a language.ini inside a folder is passed over. Case
        // counts as well: ".BMP" is not taken.
        if (extension != kImageExtension && !(extension == kIniExtension && entry.name == kLanguageEntry)) continue;
        std::vector<uint8_t> bytes;
        // An entry that cannot be read is left out and the rest still load, so a result of 0 does
        // not mean that every entry was taken.
        if (!ReadEntry(static_cast<unzFile>(archive_), entry, bytes)) continue;
        if (extension == kIniExtension) {
            ParseLanguageText(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            continue;
        }
        // Split at the first slash: "login/btn/ok.bmp" is kept as folder "login" and name
        // "btn/ok.bmp", and "ok.bmp" goes under the empty folder.
        const size_t slash = entry.name.find('/');
        const std::string folder = slash == std::string::npos ? std::string() : entry.name.substr(0, slash);
        const std::string name = slash == std::string::npos ? entry.name : entry.name.substr(slash + 1);
        QImage image = DecodeImageToDib(bytes.data(), bytes.size());
        if (!image.isNull()) bitmaps_[folder][name] = std::move(image);
    }
    lastError_.clear();
    return 0;
}

int32_t ResourceLoader::LoadBuiltIn()
{
    QFile file(kBuiltInTexts);
    const bool opened = file.open(QIODevice::ReadOnly);
    const QByteArray bytes = opened ? file.readAll() : QByteArray();
    // Locked only after the file has been read, so lookups do not wait for it. The images are
    // emptied too, although only texts follow.
    std::lock_guard<std::mutex> hold(mutex_);
    ReleaseContents();
    if (bytes.isEmpty()) {
        lastError_ = "the built-in texts cannot be read";
        return -1;
    }
    ParseLanguageText(bytes.constData(), static_cast<size_t>(bytes.size()));
    lastError_.clear();
    return 0;
}

std::string ResourceLoader::LastError()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return lastError_;
}

// Adds to texts_ without emptying it; of two equal keys in a section the later wins. Nothing is
// trimmed: "title = Hi" gives the key "title " and the text " Hi". Pairs before the first section
// line go under the empty section name.
int32_t ResourceLoader::ParseLanguageText(const char* bytes, size_t length)
{
    if (!bytes || length < 1) return -1;
    std::string section;
    size_t at = 0;
    while (at < length) {
        const char* end = static_cast<const char*>(std::memchr(bytes + at, '\n', length - at));
        // The last line may lack its line feed; it then runs to the end of the text, and the next
        // start lies past length and ends the loop.
        const size_t lineEnd = end ? static_cast<size_t>(end - bytes) : length;
        std::string line(bytes + at, lineEnd - at);
        at = lineEnd + 1;
        if (line.size() < 2 || line.compare(0, 2, "//") == 0) continue;
        // The size test above left at least two characters, so one remains after the carriage
        // return is dropped.
        if (line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const size_t equals = line.find('=');
        // A pair without a key or without a text is not stored, so GetString answers kNotFound for
        // "title=".
        if (equals == std::string::npos || equals == 0 || equals + 1 == line.size()) continue;
        const std::string text = line.substr(equals + 1);
        // The text ends at its first NUL; without one, find gives npos and substr keeps it all.
        texts_[section][line.substr(0, equals)] = text.substr(0, text.find('\0'));
    }
    return 0;
}

std::string ResourceLoader::GetString(const std::string& section, const std::string& key, bool expandNewlines)
{
    std::lock_guard<std::mutex> hold(mutex_);
    const auto s = texts_.find(section);
    if (s == texts_.end()) return kNotFound;
    const auto k = s->second.find(key);
    if (k == s->second.end()) return kNotFound;
    std::string text = k->second;
    // Works on the copy, so the map keeps the backslash and the n, and a later call can still ask
    // for the raw text.
    if (expandNewlines)
        for (size_t hit; (hit = text.find("\\n")) != std::string::npos;) text.replace(hit, 2, "\n");
    return text;
}

const QImage* ResourceLoader::GetBitmap(const std::string& folder, const std::string& name)
{
    std::lock_guard<std::mutex> hold(mutex_);
    const auto f = bitmaps_.find(folder);
    if (f == bitmaps_.end()) return nullptr;
    const auto n = f->second.find(name);
    // The pointer leads into the map itself and holds only until Load, LoadBuiltIn or Free empties
    // it.
    return n == f->second.end() ? nullptr : &n->second;
}

// Drops the texts and images but leaves the archive open; Close does the reverse.
int32_t ResourceLoader::Free()
{
    std::lock_guard<std::mutex> hold(mutex_);
    ReleaseContents();
    return 0;
}

int32_t ResourceLoader::Open(const std::string& path)
{
    std::lock_guard<std::mutex> hold(mutex_);
    CloseLocked();
    // Only the handle changes here: the maps and the last error stay as they were.
    archive_ = platform::open_zip_archive(path);
    return archive_ ? 0 : -1;
}

int32_t ResourceLoader::Close()
{
    std::lock_guard<std::mutex> hold(mutex_);
    CloseLocked();
    return 0;
}

QImage DecodeImageToDib(const uint8_t* bytes, size_t count)
{
    // stb_image takes the length as an int, so a larger count is refused before the cast.
    if (!bytes || count == 0 || count > static_cast<size_t>(INT_MAX)) return QImage();
    int width = 0, height = 0, channels = 0;
    // The final 4 asks for red, green, blue and alpha whatever the file holds, which is why the
    // loop below steps 4 bytes a pixel.
    stbi_uc* pixels = stbi_load_from_memory(bytes, static_cast<int>(count), &width, &height, &channels, 4);
    if (!pixels) return QImage();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (!image.isNull()) {
        for (int y = 0; y < height; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            // Widened before multiplying, so that the offset into a large image does not overflow
            // an int.
            const stbi_uc* in = pixels + static_cast<size_t>(y) * width * 4;
            for (int x = 0; x < width; ++x, in += 4) {
                const unsigned alpha = in[3];
                // Colours times alpha over 255, the remainder dropped.
                auto scale = [alpha](unsigned c) { return static_cast<int>(alpha == 255 ? c : c * alpha / 255); };
                // The image format wants colours already multiplied by alpha: (200, 100, 0) with
                // alpha 128 is stored as (100, 50, 0).
                row[x] = qRgba(scale(in[0]), scale(in[1]), scale(in[2]), static_cast<int>(alpha));
            }
        }
    }
    // Reached also when the QImage could not be made, so the decoded pixels are freed either way.
    stbi_image_free(pixels);
    return image;
}

// A null image, as a failed decode gives, becomes an empty icon.
QIcon BitmapToIcon(const QImage& bitmap) { return bitmap.isNull() ? QIcon() : QIcon(QPixmap::fromImage(bitmap)); }

QIcon DecodeImageToIcon(const uint8_t* bytes, size_t count) { return BitmapToIcon(DecodeImageToDib(bytes, count)); }

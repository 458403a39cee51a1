/*
 * Unpacks a cabinet from memory into a list of entries with relative paths. read_cabinet first
 * adds up the sizes the files claim, then unpacks, then copies out content, date and attributes.
 * cabinet_entry_path decides both which files are unpacked and which path an entry gets. The list
 * is emptied at the start and filled only after the last step that can fail, so a false result
 * leaves it empty.
 */
#include "desktop/foundation/cabinet_reader.h"

#include "service/foundation/Logging.h"

#include <libgcab.h>

#include <memory>
#include <sstream>

namespace tambra {

namespace {

constexpr uint32_t kKeptAttributes =
    GCAB_FILE_ATTRIBUTE_RDONLY | GCAB_FILE_ATTRIBUTE_HIDDEN | GCAB_FILE_ATTRIBUTE_SYSTEM | GCAB_FILE_ATTRIBUTE_ARCH;

struct g_unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using g_ptr = std::unique_ptr<T, g_unref>;

bool is_drive(const std::string& part) { return part.size() == 2 && part[1] == ':'; }

}  // namespace

// Works part by part: "a\.\b//c.txt" becomes "a/b/c.txt", while "\a" is refused because its first
// character turns into "/". The drive test applies to the first part that is kept, so "./C:/x" is
// refused too.
std::string cabinet_entry_path(const std::string& name)
{
    std::string normalised = name;
    for (char& c : normalised) {
        if (c == '\\') c = '/';
    }
    if (normalised.empty() || normalised[0] == '/') return std::string();
    std::istringstream parts(normalised);
    std::string path;
    bool first = true;
    for (std::string part; std::getline(parts, part, '/');) {
        if (part.empty() || part == ".") continue;
        if (part == ".." || (first && is_drive(part))) return std::string();
        first = false;
        path += path.empty() ? part : "/" + part;
    }
    return path;
}

bool read_cabinet(const void* data, size_t size, std::vector<cabinet_entry>& entries)
{
    entries.clear();
    // The stream reads the caller's bytes in place and does not free them, so they must stay
    // unchanged during the call.
    const g_ptr<GInputStream> stream(g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr));
    const g_ptr<GCabCabinet> cabinet(gcab_cabinet_new());
    GError* error = nullptr;
    if (!gcab_cabinet_load(cabinet.get(), stream.get(), nullptr, &error)) {
        LOG_WARN << "cabinet: not a cabinet: " << (error ? error->message : "");
        g_clear_error(&error);
        return false;
    }

    uint64_t claimed = 0;
    GPtrArray* folders = gcab_cabinet_get_folders(cabinet.get());
    for (guint i = 0; i < folders->len; ++i) {
        auto* folder = static_cast<GCabFolder*>(g_ptr_array_index(folders, i));
        GSList* files = gcab_folder_get_files(folder);
        // The claimed sizes are known from the cabinet's listing, so the limit works before any
        // content is unpacked. A total of exactly 1000000000 still passes.
        for (GSList* f = files; f; f = f->next) claimed += gcab_file_get_size(static_cast<GCabFile*>(f->data));
        g_slist_free(files);
    }
    if (claimed > kMaxCabinetContent) {
        LOG_WARN << "cabinet: its files claim " << static_cast<unsigned long long>(claimed) << " bytes, refused";
        return false;
    }

    // Unsafe names are not even unpacked.
    const GCabFileCallback keep_safe = [](GCabFile* file, gpointer) -> gboolean {
        const char* name = gcab_file_get_name(file);
        if (name && !cabinet_entry_path(name).empty()) return TRUE;
        LOG_WARN << "cabinet: entry \"" << (name ? name : "") << "\" skipped: not a name below the folder";
        return FALSE;
    };
    // With no target folder given, nothing is written to disk; the contents stay in memory, to be
    // fetched from each file below.
    if (!gcab_cabinet_extract_simple(cabinet.get(), nullptr, keep_safe, nullptr, nullptr, &error)) {
        LOG_WARN << "cabinet: cannot unpack: " << (error ? error->message : "");
        g_clear_error(&error);
        return false;
    }

    for (guint i = 0; i < folders->len; ++i) {
        auto* folder = static_cast<GCabFolder*>(g_ptr_array_index(folders, i));
        GSList* files = gcab_folder_get_files(folder);
        for (GSList* f = files; f; f = f->next) {
            auto* file = static_cast<GCabFile*>(f->data);
            GBytes* bytes = gcab_file_get_bytes(file);
            const char* name = gcab_file_get_name(file);
            // Files the callback turned down are still listed in their folder, so they are
            // filtered out again here. Equal paths are not merged: two files of one name give two
            // entries, in cabinet order.
            if (bytes == nullptr || name == nullptr || cabinet_entry_path(name).empty()) continue;
            cabinet_entry entry;
            entry.path = cabinet_entry_path(name);
            gsize length = 0;
            const auto* content = static_cast<const char*>(g_bytes_get_data(bytes, &length));
            entry.data.assign(content ? content : "", length);
            GDateTime* when = gcab_file_get_date_time(file);
            if (when) {
                entry.modified = g_date_time_to_unix(when);
                g_date_time_unref(when);
            }
            entry.attributes = gcab_file_get_attributes(file) & kKeptAttributes;
            entries.push_back(std::move(entry));
        }
        // Frees only the list; the files in it belong to the folder.
        g_slist_free(files);
    }
    return true;
}

}  // namespace tambra

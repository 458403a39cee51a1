#pragma once
// Cabinet (.cab) packages of the update: one file packed with MSZIP, or every file of a cabinet
// unpacked into a folder. Entry names are checked before anything is written: a name is read with
// "\" as a separator, an absolute name or one with a ".." part is skipped, and files are created
// only below the target folder, never through a link and never over what is not a plain file of ours.

#include <string>

typedef struct _GCabCabinet GCabCabinet;
typedef struct _GCabFolder GCabFolder;

namespace tambra {

class CCabinet {
public:
    CCabinet() = default;
    virtual ~CCabinet();
    CCabinet(const CCabinet&) = delete;
    CCabinet& operator=(const CCabinet&) = delete;

    // Starts a cabinet to be written at cab_path by FlushCab.
    bool CreateCab(const char* cab_path);
    // Adds the file under its own name (without folders), MSZIP-compressed. A failure ends the
    // cabinet being built, so FlushCab then fails too.
    bool AddFile(const char* source_path);
    // Writes the cabinet and ends it.
    bool FlushCab();
    // CreateCab, AddFile and FlushCab; the cabinet path defaults to the file's path with ".cab".
    bool CompressFile(const char* file_path, const char* cab_path);

    // Unpacks every file into folder (null: the cabinet's own folder). False when the file is not a
    // cabinet (nothing written) or a file could not be written.
    bool ExtractCab(const char* cab_path, const char* folder);

private:
    void discard();

    GCabCabinet* cabinet_ = nullptr;  // the cabinet being built, between CreateCab and FlushCab
    GCabFolder* folder_ = nullptr;
    std::string path_;
};

}  // namespace tambra

#pragma once
// Zip archives read and written through minizip, whose own opener would leave the archive open in
// every program this process starts meanwhile. Header only: the platform library itself does not link
// minizip; its users do.

#include "platform/files.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <string>

namespace platform {

inline zlib_filefunc64_def zip_files_not_inherited()
{
    zlib_filefunc64_def functions;
    fill_fopen64_filefunc(&functions);
    functions.zopen64_file = [](voidpf, const void* name, int mode) -> voidpf {
        const char* how = nullptr;  // as minizip's own opener
        if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ) how = "rb";
        else if (mode & ZLIB_FILEFUNC_MODE_EXISTING) how = "r+b";
        else if (mode & ZLIB_FILEFUNC_MODE_CREATE) how = "wb";
        return how && name ? open_stream(static_cast<const char*>(name), how) : nullptr;
    };
    return functions;
}

inline unzFile open_zip_archive(const std::string& path)
{
    zlib_filefunc64_def functions = zip_files_not_inherited();
    return unzOpen2_64(path.c_str(), &functions);
}

// A new archive at path, as zipOpen64 with APPEND_STATUS_CREATE.
inline zipFile create_zip_archive(const std::string& path)
{
    zlib_filefunc64_def functions = zip_files_not_inherited();
    return zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
}

}  // namespace platform

#pragma once
// The payload reader: a ZIP archive (single disk, no encryption, no ZIP64), methods stored and deflated,
// read over zlib. The archive is held in memory from one read, so that what was checked (the payload's
// signature) is what is extracted, whatever happens to the file later. Structural problems raise
// CZipException with the codes below; file-system failures raise CZipFileException. One reader serves
// one thread.

#include <zlib.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

class CZipException : public std::runtime_error {
public:
    static constexpr int kBadParameter = -102;
    static constexpr int kBadArchive = -103;
    static constexpr int kCrcError = -105;

    CZipException(int code, const std::string& archive);
    int Code() const { return code_; }
    int Cause() const;  // the cause number that stands for the code
    const std::string& Archive() const { return archive_; }

private:
    int code_;
    std::string archive_;
};

class CZipFileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ZipEntryInfo {
    uint16_t versionMadeBy = 0;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t dosDate = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
    uint16_t commentLength = 0;
    uint16_t diskStart = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    std::tm modified{};
};

class CUnzipFile {
public:
    static constexpr size_t kInputBlock = 16384;
    static constexpr size_t kWriteBlock = 1024;
    static constexpr size_t kMaxNameLength = 255;

    CUnzipFile();
    ~CUnzipFile();
    CUnzipFile(const CUnzipFile&) = delete;
    CUnzipFile& operator=(const CUnzipFile&) = delete;

    void Open(const std::string& path);  // does nothing when an archive is open
    // The archive from bytes already read (and checked); name stands for it in errors.
    void OpenBytes(std::string bytes, const std::string& name);
    void Close();
    bool IsOpen() const { return open_; }
    uint32_t EntryCount() const { return entries_; }

    void GoToFirstFile();
    bool GoToNextFile();
    // Fills what is given. The name is NUL-terminated only when shorter than its buffer.
    void GetCurrentFileInfo(ZipEntryInfo* info, char* name = nullptr, size_t nameSize = 0, char* extra = nullptr,
                            size_t extraSize = 0, char* comment = nullptr, size_t commentSize = 0);
    // The current entry's whole name (bounded by the 16-bit length field); empty when none is current.
    std::string CurrentName();
    bool LocateFile(const std::string& name, bool caseSensitive);
    void OpenCurrentFile();
    size_t ReadCurrentFile(void* buffer, size_t length);
    void CloseCurrentFile();
    bool ExtractCurrentFile(const std::string& destination, const std::string& name);
    // The named entry (found as ExtractCurrentFile finds it) into text; false when there is none.
    bool ExtractToText(const std::string& name, std::string& text);

private:
    struct Reader;

    // Reads the current entry to its end, handing each block to take; the entry must come out whole.
    void ReadWholeEntry(const std::function<void(const char*, size_t)>& take);
    uint64_t FindEndRecord();
    void Release();  // forgets the archive
    void ReadCentralHeader();
    void Seek(uint64_t position);
    void ReadBytes(void* into, size_t count);
    uint16_t Read16();
    uint32_t Read32();
    [[noreturn]] void Raise(int code) const;

    std::string bytes_;
    uint64_t at_ = 0;  // where the next read starts
    bool open_ = false;
    std::string path_;
    uint32_t entries_ = 0;
    uint16_t commentSize_ = 0;
    uint32_t centralSize_ = 0;
    uint32_t centralOffset_ = 0;
    uint64_t endRecordPosition_ = 0;
    uint64_t bytesBefore_ = 0;
    uint32_t entryIndex_ = 0;
    uint64_t entryPosition_ = 0;
    bool hasCurrent_ = false;
    ZipEntryInfo info_;
    uint32_t localOffset_ = 0;
    std::unique_ptr<Reader> reader_;
};

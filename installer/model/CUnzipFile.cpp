/*
 * Reads a ZIP archive held whole in memory and delivers its entries to a buffer, a string or a
 * file. OpenBytes finds the end record, works out where the central directory lies and makes the
 * first entry current; GoToNextFile and LocateFile move on from there. OpenCurrentFile checks the
 * local header and sets up a Reader, ReadCurrentFile draws from it, and CloseCurrentFile compares
 * the CRC. Headers and data are fetched through Seek and ReadBytes, which share the position at_.
 */
#include "installer/model/CUnzipFile.h"

#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <strings.h>
#include <vector>

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndRecordSize = 22;
// The longest comment still leaves its record findable.
constexpr uint64_t kEndSearchSpan = 0xFFFF + kEndRecordSize;
// Each window is 4 bytes longer than the step, so neighbouring windows overlap and a signature
// lying across a boundary is still seen whole.
constexpr size_t kSearchWindow = 1028;
constexpr size_t kSearchStep = 1024;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
// Bit 3 of the flags: the CRC and sizes follow the data, so the local header need not hold them.
constexpr uint16_t kSizesAfterData = 0x0008;
constexpr mode_t kNewFileMode = 0666;  // less the umask, as any new file

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Put together byte by byte, so neither the machine's byte order nor alignment matters: 50 4B 05
// 06 gives 0x06054b50.
uint32_t Le32(const unsigned char* p) { return Le16(p) | (static_cast<uint32_t>(Le16(p + 2)) << 16); }

std::tm DosToLocal(uint32_t dosDateTime)
{
    // The upper half packs 7 bits of years since 1980, 4 of month and 5 of day; the lower half
    // packs the time, with seconds halved. A date of 0x5A21 gives year 45, month 1 and day 1,
    // which is 1 January 2025.
    const uint16_t date = static_cast<uint16_t>(dosDateTime >> 16);
    const uint16_t time = static_cast<uint16_t>(dosDateTime & 0xFFFF);
    std::tm t{};
    t.tm_year = ((date >> 9) & 0x7F) + 80;
    t.tm_mon = ((date >> 5) & 0x0F) - 1;
    t.tm_mday = date & 0x1F;
    t.tm_hour = (time >> 11) & 0x1F;
    t.tm_min = (time >> 5) & 0x3F;
    t.tm_sec = (time & 0x1F) * 2;
    t.tm_isdst = -1;  // the system decides
    std::mktime(&t);
    return t;
}

}  // namespace

CZipException::CZipException(int code, const std::string& archive)
    : std::runtime_error("zip error " + std::to_string(code) + " in " + archive), code_(code), archive_(archive)
{
}

int CZipException::Cause() const
{
    // 1, 2 and -1 to -6 are zlib's own results, passed unchanged to Raise after inflateInit2 and
    // inflate. A code not listed here gets cause 1.
    switch (code_) {
    case 1: return 2;
    case 2: return 3;
    case -1: return 4;
    case -2: return 5;
    case -3: return 6;
    case -4: return 7;
    case -5: return 8;
    case -6: return 9;
    case kBadParameter: return 10;
    case kBadArchive: return 11;
    case kCrcError: return 12;
    default: return 1;
    }
}

// The state of one entry being read. It keeps its own offsets and sizes, so making another entry
// current meanwhile does not disturb the reading.
struct CUnzipFile::Reader {
    std::vector<unsigned char> buffer = std::vector<unsigned char>(kInputBlock);
    z_stream stream{};
    // Set once inflateInit2 has succeeded, so the destructor ends only a stream that was begun.
    bool inflating = false;
    // Counted like the offsets stored in the archive; bytesBefore_ is added when reading.
    uint64_t nextCompressed = 0;
    uint32_t compressedLeft = 0;
    uint32_t uncompressedLeft = 0;
    uint32_t crc = 0;
    uint32_t storedCrc = 0;
    uint16_t method = 0;
    size_t inputAvailable = 0;
    size_t inputAt = 0;

    ~Reader()
    {
        if (inflating) inflateEnd(&stream);
    }
};

CUnzipFile::CUnzipFile() = default;

// Does not go through CloseCurrentFile, which can throw: an exception leaving a destructor would
// end the program.
CUnzipFile::~CUnzipFile()
{
    reader_.reset();  // an abandoned entry goes without its CRC check
}

void CUnzipFile::Raise(int code) const { throw CZipException(code, path_); }

void CUnzipFile::Seek(uint64_t position) { at_ = position; }

void CUnzipFile::ReadBytes(void* into, size_t count)
{
    // at_ is compared first so that the subtraction cannot wrap, and no sum of at_ and count is
    // formed that could overflow.
    if (at_ > bytes_.size() || count > bytes_.size() - at_) Raise(CZipException::kBadArchive);  // the archive ends early
    std::memcpy(into, bytes_.data() + at_, count);
    at_ += count;
}

uint16_t CUnzipFile::Read16()
{
    unsigned char b[2];
    ReadBytes(b, sizeof b);
    return Le16(b);
}

uint32_t CUnzipFile::Read32()
{
    unsigned char b[4];
    ReadBytes(b, sizeof b);
    return Le32(b);
}

// Searches backwards from the end of the archive. With 3000 bytes the windows begin at 1972, 948
// and 0; with 4 bytes or fewer there is no window and the call raises.
uint64_t CUnzipFile::FindEndRecord()
{
    const uint64_t size = bytes_.size();
    const uint64_t span = std::min(kEndSearchSpan, size);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes_.data());
    uint64_t back = 4;
    while (back < span) {
        back = std::min<uint64_t>(back + kSearchStep, span);
        const uint64_t start = size - back;
        const size_t length = static_cast<size_t>(std::min<uint64_t>(kSearchWindow, size - start));
        for (size_t i = length - 3; i-- > 0;) {
            if (Le32(data + start + i) == kEndSignature) {
                // An empty archive is only its end record, at offset 0; it is a valid, empty payload.
                return start + i;
            }
        }
    }
    Raise(CZipException::kBadArchive);
}

void CUnzipFile::Open(const std::string& path)
{
    if (IsOpen()) return;
    std::string bytes;
    if (platform::read_file(path, bytes) != 0) throw CZipFileException("cannot open " + path);
    OpenBytes(std::move(bytes), path);
}

void CUnzipFile::OpenBytes(std::string bytes, const std::string& name)
{
    if (IsOpen()) return;
    path_ = name;
    bytes_ = std::move(bytes);
    // Set before parsing, because GoToFirstFile refuses to work on a closed archive.
    open_ = true;
    try {
        endRecordPosition_ = FindEndRecord();
        Seek(endRecordPosition_);
        Read32();
        const uint16_t disk = Read16();
        const uint16_t centralDisk = Read16();
        const uint16_t onDisk = Read16();
        entries_ = Read16();
        if (disk != 0 || centralDisk != 0 || onDisk != entries_) Raise(CZipException::kBadArchive);
        centralSize_ = Read32();
        centralOffset_ = Read32();
        commentSize_ = Read16();
        // The directory has to end at or before the end record, else the subtraction below would
        // wrap. The sum is made in 64 bits because two 32-bit values can exceed 32.
        if (endRecordPosition_ < uint64_t{centralOffset_} + centralSize_) Raise(CZipException::kBadArchive);
        // Bytes put in front of the archive shift its stored offsets. With the end record at 1500,
        // a directory offset of 1000 and a size of 300, 200 bytes come first, so stored offsets
        // are read 200 further on.
        bytesBefore_ = endRecordPosition_ - (uint64_t{centralOffset_} + centralSize_);
        GoToFirstFile();
    } catch (...) {
        // A failed opening leaves the object closed, so another archive can be opened with it.
        Release();
        throw;
    }
}

void CUnzipFile::Release()
{
    bytes_.clear();
    bytes_.shrink_to_fit();
    open_ = false;
    hasCurrent_ = false;
}

void CUnzipFile::Close()
{
    if (reader_) CloseCurrentFile();
    Release();
}

void CUnzipFile::ReadCentralHeader()
{
    Seek(entryPosition_ + bytesBefore_);
    if (Read32() != kCentralSignature) Raise(CZipException::kBadArchive);
    info_.versionMadeBy = Read16();
    info_.versionNeeded = Read16();
    info_.flags = Read16();
    info_.method = Read16();
    info_.dosDate = Read32();
    info_.crc = Read32();
    info_.compressedSize = Read32();
    info_.uncompressedSize = Read32();
    info_.nameLength = Read16();
    info_.extraLength = Read16();
    info_.commentLength = Read16();
    info_.diskStart = Read16();
    info_.internalAttributes = Read16();
    info_.externalAttributes = Read32();
    info_.modified = DosToLocal(info_.dosDate);
    localOffset_ = Read32();
    hasCurrent_ = true;
}

void CUnzipFile::GoToFirstFile()
{
    if (!IsOpen()) Raise(CZipException::kBadParameter);
    entryIndex_ = 0;
    entryPosition_ = centralOffset_;
    hasCurrent_ = false;
    // An empty archive opens without error but has no current entry, so GoToNextFile and
    // LocateFile return false.
    if (entries_ == 0) return;  // nothing to go to
    ReadCentralHeader();
}

bool CUnzipFile::GoToNextFile()
{
    if (!hasCurrent_ || entryIndex_ + 1 >= entries_) return false;
    // The name, extra field and comment follow the fixed header: with a 9-byte name and nothing
    // else, the next entry begins 55 bytes on.
    entryPosition_ += kCentralHeaderSize + info_.nameLength + info_.extraLength + info_.commentLength;
    ++entryIndex_;
    ReadCentralHeader();
    return true;
}

void CUnzipFile::GetCurrentFileInfo(ZipEntryInfo* info, char* name, size_t nameSize, char* extra, size_t extraSize,
                                    char* comment, size_t commentSize)
{
    if (!hasCurrent_) Raise(CZipException::kBadParameter);
    if (info) *info = info_;
    Seek(entryPosition_ + bytesBefore_ + kCentralHeaderSize);
    // Copies what fits and skips the rest, so at_ ends at the next field whatever buffer was
    // given. A 12-byte name and an 8-byte buffer mean 8 bytes copied, 4 skipped and no NUL.
    auto field = [this](char* out, size_t size, size_t length, bool terminate) {
        if (!out || size == 0) {
            at_ += length;
            return;
        }
        const size_t copy = std::min(size, length);
        ReadBytes(out, copy);
        if (terminate && length < size) out[length] = '\0';
        at_ += length - copy;
    };
    field(name, nameSize, info_.nameLength, true);
    field(extra, extraSize, info_.extraLength, false);
    field(comment, commentSize, info_.commentLength, false);
}

std::string CUnzipFile::CurrentName()
{
    if (!hasCurrent_) return {};
    std::string name(info_.nameLength, '\0');
    Seek(entryPosition_ + bytesBefore_ + kCentralHeaderSize);
    if (!name.empty()) ReadBytes(name.data(), name.size());
    return name;
}

// The search starts at the first entry, so the first of several matching names becomes current.
// Without a match, the entry that was current before is loaded again.
bool CUnzipFile::LocateFile(const std::string& name, bool caseSensitive)
{
    if (name.size() > kMaxNameLength) Raise(CZipException::kBadParameter);
    if (!hasCurrent_) return false;
    const uint32_t keptIndex = entryIndex_;
    const uint64_t keptPosition = entryPosition_;
    GoToFirstFile();
    do {
        // Whole names are compared, so a stored name of 256 bytes or more simply never matches.
        const std::string stored = CurrentName();
        const bool equal = caseSensitive ? std::strcoll(stored.c_str(), name.c_str()) == 0 && stored.size() == name.size()
                                         : stored.size() == name.size() && ::strcasecmp(stored.c_str(), name.c_str()) == 0;
        if (equal) return true;
    } while (GoToNextFile());
    entryIndex_ = keptIndex;
    entryPosition_ = keptPosition;
    ReadCentralHeader();
    return false;
}

void CUnzipFile::OpenCurrentFile()
{
    if (!hasCurrent_) Raise(CZipException::kBadParameter);
    if (reader_) CloseCurrentFile();
    Seek(uint64_t{localOffset_} + bytesBefore_);
    unsigned char local[kLocalHeaderSize];
    ReadBytes(local, sizeof local);
    const uint16_t method = Le16(local + 8);
    const bool sizesAfter = (Le16(local + 6) & kSizesAfterData) != 0;
    const uint16_t nameLength = Le16(local + 26);
    // The local extra field can differ in length from the directory's, so the start of the data is
    // worked out from this one.
    const uint16_t extraLength = Le16(local + 28);
    bool good = Le32(local) == kLocalSignature && method == info_.method && (method == kStored || method == kDeflated) &&
                nameLength == info_.nameLength;
    if (!sizesAfter) {
        good = good && Le32(local + 14) == info_.crc && Le32(local + 18) == info_.compressedSize &&
               Le32(local + 22) == info_.uncompressedSize;
    }
    if (!good) Raise(CZipException::kBadArchive);
    auto reader = std::make_unique<Reader>();
    reader->storedCrc = info_.crc;
    reader->method = method;
    if (method == kDeflated) {
        // Negative window bits make zlib expect raw deflate data, as ZIP stores it, without zlib's
        // header and checksum.
        const int result = inflateInit2(&reader->stream, -MAX_WBITS);
        if (result != Z_OK) Raise(result);
        reader->inflating = true;
    }
    reader->compressedLeft = info_.compressedSize;
    reader->uncompressedLeft = info_.uncompressedSize;
    reader->nextCompressed = uint64_t{localOffset_} + kLocalHeaderSize + nameLength + extraLength;
    reader->crc = crc32(0L, Z_NULL, 0);
    reader_ = std::move(reader);
}

// Given a buffer and a length above 0, a count shorter than asked means the entry has ended, which
// ReadWholeEntry relies on. Data that runs out earlier raises.
size_t CUnzipFile::ReadCurrentFile(void* buffer, size_t length)
{
    if (!reader_) Raise(CZipException::kBadParameter);
    if (!buffer || length == 0) return 0;
    Reader& r = *reader_;
    length = std::min<size_t>(length, r.uncompressedLeft);
    auto* out = static_cast<unsigned char*>(buffer);
    size_t produced = 0;
    while (produced < length) {
        // Refilled only when used up, so input that inflate left over serves the next round or the
        // next call.
        if (r.inputAvailable == 0 && r.compressedLeft > 0) {
            const size_t block = std::min<size_t>(r.compressedLeft, kInputBlock);
            Seek(r.nextCompressed + bytesBefore_);
            ReadBytes(r.buffer.data(), block);
            r.nextCompressed += block;
            r.compressedLeft -= static_cast<uint32_t>(block);
            r.inputAvailable = block;
            r.inputAt = 0;
        }
        if (r.method == kStored) {
            const size_t copy = std::min(r.inputAvailable, length - produced);
            if (copy == 0) Raise(CZipException::kBadArchive);  // the sizes promise more than the data holds
            std::memcpy(out + produced, r.buffer.data() + r.inputAt, copy);
            r.crc = crc32(r.crc, out + produced, static_cast<uInt>(copy));
            r.inputAt += copy;
            r.inputAvailable -= copy;
            r.uncompressedLeft -= static_cast<uint32_t>(copy);
            produced += copy;
            continue;
        }
        r.stream.next_in = r.buffer.data() + r.inputAt;
        r.stream.avail_in = static_cast<uInt>(r.inputAvailable);
        r.stream.next_out = out + produced;
        r.stream.avail_out = static_cast<uInt>(length - produced);
        // When the input has run out and no progress is possible, inflate returns Z_BUF_ERROR, so
        // a cut-off stream ends in Raise and not in an endless loop.
        const int result = inflate(&r.stream, Z_SYNC_FLUSH);
        const size_t made = (length - produced) - r.stream.avail_out;
        r.inputAt += r.inputAvailable - r.stream.avail_in;
        r.inputAvailable = r.stream.avail_in;
        r.crc = crc32(r.crc, out + produced, static_cast<uInt>(made));
        r.uncompressedLeft -= static_cast<uint32_t>(made);
        produced += made;
        if (result == Z_STREAM_END) {
            // A stream that ends before its declared size is as damaged as stored data that does.
            if (r.uncompressedLeft > 0) Raise(CZipException::kBadArchive);
            return produced;
        }
        // A dictionary is never supplied, so waiting for one would never end.
        if (result != Z_OK) Raise(result);
    }
    return produced;
}

void CUnzipFile::CloseCurrentFile()
{
    if (!reader_) return;
    // Moved out first, so the entry is closed even when the CRC raises. An entry not read to its
    // end is not compared, because its CRC is still partial.
    std::unique_ptr<Reader> reader = std::move(reader_);
    if (reader->uncompressedLeft == 0 && reader->crc != reader->storedCrc) Raise(CZipException::kCrcError);
}

bool CUnzipFile::ExtractCurrentFile(const std::string& destination, const std::string& name)
{
    if (!LocateFile(name, false)) return false;
    const int fd = platform::open_to_write(destination, kNewFileMode);
    if (fd < 0) throw CZipFileException("cannot write " + destination);
    try {
        ReadWholeEntry([&](const char* block, size_t count) {
            if (!platform::write_all(fd, block, count)) throw CZipFileException("cannot write " + destination);
        });
    } catch (...) {
        ::close(fd);
        throw;
    }
    // Some write errors are reported only by close, so its result counts as well.
    if (::close(fd) != 0) throw CZipFileException("cannot write " + destination);
    return true;
}

bool CUnzipFile::ExtractToText(const std::string& name, std::string& text)
{
    if (!LocateFile(name, false)) return false;
    // Cleared only once the entry is found; a missing one leaves text as it was. The CRC is
    // compared last, so the text is confirmed only when the call returns true.
    text.clear();
    ReadWholeEntry([&text](const char* block, size_t count) { text.append(block, count); });
    return true;
}

void CUnzipFile::ReadWholeEntry(const std::function<void(const char*, size_t)>& take)
{
    OpenCurrentFile();
    char block[kWriteBlock];
    size_t got = 0;
    do {
        // A block that is not full marks the end. An entry of 2048 bytes gives 1024, 1024 and 0,
        // so take must accept an empty block.
        got = ReadCurrentFile(block, sizeof block);
        take(block, got);
    } while (got == sizeof block);
    CloseCurrentFile();
}

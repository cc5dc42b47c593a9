/*
 * Finds the package metadata note in an ELF program file and answers version queries from the JSON
 * text it carries. VersionInfoSize and ReadVersionInfo each open the file anew through ElfReader.
 * ElfReader checks the identification bytes, chooses byte order and class, then walks the section
 * headers and, when none yields the note, the program headers, scanning each note area for the
 * owner and type constants. Both functions work on the located descriptor area. QueryVersionValue
 * touches no file: it parses a copied buffer as JSON and follows a backslash-separated path
 * through nested objects with Member.
 */
#include "VersionResource.h"

#include "Paths.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// Compared with each record's n_type only after conversion to host byte order.
constexpr std::uint32_t kPackageNoteType = 0xcafe1a7e;
// sizeof counts the terminating NUL, so a matching record has n_namesz of exactly 4 and its NUL is
// compared too.
constexpr char kPackageNoteOwner[] = "FDO";
// Note sections are small; a larger one is not read, whatever its header claims.
constexpr std::uint64_t kLargestNoteArea = 16u * 1024 * 1024;
// Caps both header loops whatever count the file claims, including a count read from section 0, so
// the work on a hostile header stays bounded.
constexpr std::uint64_t kMostHeaders = 65536;

// An absolute file offset and a length in bytes. The reader returns one for the located note
// descriptor.
struct Area {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// An open program file read through explicit offsets; every read is checked against its size.
// Opened without blocking, so a pipe in its place is found to be no file instead of waited on.
class ElfReader {
public:
    // m_size stays 0 when open or fstat fails or the path is no regular file, so every later read
    // of one byte or more fails.
    explicit ElfReader(const std::string& nativePath)
        : m_fd(open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC))
    {
        struct stat info;
        if (m_fd >= 0 && fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode))
            m_size = static_cast<std::uint64_t>(info.st_size);
    }
    ~ElfReader()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    ElfReader(const ElfReader&) = delete;
    ElfReader& operator=(const ElfReader&) = delete;

    // Bounds are tested as offset > m_size and then length > m_size - offset, which cannot wrap
    // the way offset + length could. Short reads loop; EINTR retries; end of file (a file that
    // shrank) or an error returns false, possibly after part of `out` was filled.
    bool Read(std::uint64_t offset, void* out, std::uint64_t length) const
    {
        if (m_fd < 0 || offset > m_size || length > m_size - offset)
            return false;
        auto* bytes = static_cast<char*>(out);
        while (length > 0) {
            const ssize_t got = pread(m_fd, bytes, length, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            bytes += got;
            offset += static_cast<std::uint64_t>(got);
            length -= static_cast<std::uint64_t>(got);
        }
        return true;
    }

    // The descriptor of the FDO package note, when the file is ELF and carries one.
    std::optional<Area> FindPackageNote()
    {
        unsigned char ident[EI_NIDENT];
        if (!Read(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
            return std::nullopt;
        // m_swap is true when the file's byte order differs from the host's, for example a
        // big-endian file read on a little-endian host.
        if (ident[EI_DATA] != ELFDATA2LSB && ident[EI_DATA] != ELFDATA2MSB)
            return std::nullopt;
        m_swap = (ident[EI_DATA] == ELFDATA2LSB) != (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
        if (ident[EI_CLASS] == ELFCLASS64)
            return Find<Elf64_Ehdr, Elf64_Shdr, Elf64_Phdr>();
        if (ident[EI_CLASS] == ELFCLASS32)
            return Find<Elf32_Ehdr, Elf32_Shdr, Elf32_Phdr>();
        return std::nullopt;
    }

private:
    // Converts a header field from file order, choosing the swap by the field's width: 2, 4,
    // otherwise 8 bytes.
    template <typename T>
    T Host(T value) const
    {
        if (!m_swap)
            return value;
        if constexpr (sizeof(T) == 2)
            return static_cast<T>(__builtin_bswap16(static_cast<std::uint16_t>(value)));
        else if constexpr (sizeof(T) == 4)
            return static_cast<T>(__builtin_bswap32(static_cast<std::uint32_t>(value)));
        else
            return static_cast<T>(__builtin_bswap64(static_cast<std::uint64_t>(value)));
    }

    // Each table's entry size must be at least the struct size. Larger entries are stepped over by
    // the size the header gives.
    template <typename Ehdr, typename Shdr, typename Phdr>
    std::optional<Area> Find()
    {
        Ehdr header;
        if (!Read(0, &header, sizeof header))
            return std::nullopt;

        // Sections first: a stripped-down file may keep only the program headers.
        const std::uint64_t sectionTable = Host(header.e_shoff);
        const std::uint64_t sectionSize = Host(header.e_shentsize);
        std::uint64_t sections = Host(header.e_shnum);
        if (sectionTable != 0 && sectionSize >= sizeof(Shdr)) {
            if (sections == 0) {  // extended numbering: the count sits in section 0
                Shdr first;
                if (Read(sectionTable, &first, sizeof first))
                    sections = Host(first.sh_size);
            }
            // The first note area that holds a match wins. A header that cannot be read ends the
            // section walk and passes on to the segments.
            for (std::uint64_t i = 0; i < sections && i < kMostHeaders; ++i) {
                Shdr section;
                if (!Read(sectionTable + i * sectionSize, &section, sizeof section))
                    break;
                if (Host(section.sh_type) != SHT_NOTE)
                    continue;
                // Any alignment other than 8, including 0 or 1, is treated as 4.
                const std::uint64_t align = Host(section.sh_addralign) == 8 ? 8 : 4;
                if (auto note = ScanNotes({Host(section.sh_offset), Host(section.sh_size)}, align))
                    return note;
            }
        }

        // Reached when no section yields the note, for example in a file without a section table.
        const std::uint64_t segmentTable = Host(header.e_phoff);
        const std::uint64_t segmentSize = Host(header.e_phentsize);
        const std::uint64_t segments = Host(header.e_phnum);
        if (segmentTable != 0 && segmentSize >= sizeof(Phdr)) {
            for (std::uint64_t i = 0; i < segments && i < kMostHeaders; ++i) {
                Phdr segment;
                if (!Read(segmentTable + i * segmentSize, &segment, sizeof segment))
                    break;
                if (Host(segment.p_type) != PT_NOTE)
                    continue;
                const std::uint64_t align = Host(segment.p_align) == 8 ? 8 : 4;
                if (auto note = ScanNotes({Host(segment.p_offset), Host(segment.p_filesz)}, align))
                    return note;
            }
        }
        return std::nullopt;
    }

    // Reads the whole area at once, capped at kLargestNoteArea. Each record is a 12-byte header, a
    // name padded to `align` and a descriptor padded to `align`. A record that runs past the area
    // ends the scan with nothing; the walk does not resynchronise.
    std::optional<Area> ScanNotes(Area area, std::uint64_t align) const
    {
        if (area.size == 0 || area.size > kLargestNoteArea)
            return std::nullopt;
        std::vector<unsigned char> bytes(static_cast<std::size_t>(area.size));
        if (!Read(area.offset, bytes.data(), area.size))
            return std::nullopt;
        // Rounds up to the alignment: with align 4, 5 becomes 8 and 4 stays 4; with align 8, 4
        // becomes 8.
        const auto padded = [align](std::uint64_t n) { return (n + align - 1) / align * align; };
        std::uint64_t at = 0;
        // A tail shorter than a full header is ignored.
        while (area.size - at >= sizeof(Elf64_Nhdr)) {
            Elf64_Nhdr note;  // the same three 32-bit words in both classes
            std::memcpy(&note, bytes.data() + at, sizeof note);
            const std::uint64_t nameSize = Host(note.n_namesz);
            const std::uint64_t descSize = Host(note.n_descsz);
            const std::uint64_t name = at + sizeof note;
            // The loop test guarantees name <= area.size, so this subtraction cannot wrap, and
            // neither can the one for desc that follows.
            if (padded(nameSize) > area.size - name)
                return std::nullopt;
            const std::uint64_t desc = name + padded(nameSize);
            if (descSize > area.size - desc)
                return std::nullopt;
            // The descriptor need only fit unpadded before a match is returned, so a final note
            // without trailing padding is still found.
            if (Host(note.n_type) == kPackageNoteType && nameSize == sizeof kPackageNoteOwner
                && std::memcmp(bytes.data() + name, kPackageNoteOwner, sizeof kPackageNoteOwner) == 0)
                return Area{area.offset + desc, descSize};
            if (padded(descSize) > area.size - desc)
                return std::nullopt;
            // Moves past the padded descriptor to the next record.
            at = desc + padded(descSize);
        }
        return std::nullopt;
    }

    // Negative when open failed. The destructor closes it otherwise.
    int m_fd;
    std::uint64_t m_size = 0;
    // Set by FindPackageNote before Find runs and read by every Host call.
    bool m_swap = false;
};

// An exact key wins over one that differs only in case. Otherwise the first case-insensitive match
// in iteration order is returned. With no match the result is Undefined, which the caller's
// isObject and isString checks reject.
QJsonValue Member(const QJsonObject& object, const QString& key)
{
    const auto exact = object.constFind(key);
    if (exact != object.constEnd())
        return *exact;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return *it;
    return QJsonValue(QJsonValue::Undefined);
}

}  // namespace

// Opens and parses the file on every call. A note with an empty descriptor also gives 0.
std::size_t VersionInfoSize(std::string_view windowsPath)
{
    ElfReader file(NativePath(windowsPath));
    const auto note = file.FindPackageNote();
    return note ? static_cast<std::size_t>(note->size) : 0;
}

// Copies min(size, note size) bytes, so a smaller buffer gets a truncated copy and true. Buffer
// bytes beyond the note are left as they were.
bool ReadVersionInfo(std::string_view windowsPath, char* buffer, std::size_t size)
{
    ElfReader file(NativePath(windowsPath));
    const auto note = file.FindPackageNote();
    if (!note)
        return false;
    return file.Read(note->offset, buffer, std::min<std::uint64_t>(size, note->size));
}

// The JSON text ends at the first NUL or at `size`, whichever comes first. Invalid JSON or a
// non-object root gives false.
bool QueryVersionValue(const char* buffer, std::size_t size, std::string_view subBlock,
                       std::string& value)
{
    const std::size_t length = strnlen(buffer, size);
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(buffer, static_cast<qsizetype>(length)));
    if (!document.isObject())
        return false;
    QJsonValue current = document.object();
    std::size_t at = 0;
    // Empty parts from leading, doubled or trailing backslashes are skipped.
    // "StringFileInfo\040904E4\FileVersion" makes three lookups. An empty path leaves the root
    // object, which is not a text, so the call fails.
    while (at < subBlock.size()) {
        std::size_t end = subBlock.find('\\', at);
        if (end == std::string_view::npos)
            end = subBlock.size();
        if (end > at) {
            if (!current.isObject())
                return false;
            const std::string_view part = subBlock.substr(at, end - at);
            current = Member(current.toObject(),
                             QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size())));
        }
        // With no backslash left, end is the path's size, and this steps past it to end the loop.
        at = end + 1;
    }
    // Only JSON strings count: a number at the path gives false. The text is handed back as UTF-8.
    if (!current.isString())
        return false;
    value = current.toString().toStdString();
    return true;
}

}  // namespace platform

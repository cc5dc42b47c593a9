/*
 * Maps Windows-form path texts to native paths one component at a time. Each component that exists
 * is found case-insensitively by listing its folder, and an ambiguous match raises an Error. On
 * top of that mapping, files can be tested for existence, deleted, or read whole through
 * ReadNativeFile, with each failure turned into an Error message. TextFile writes lines ending in
 * CR LF through a buffer. Rewrite opens the file, WriteLine appends lines and flushes a full
 * block, and Close or the destructor flush what is left before closing. The first failed write
 * stays recorded and is raised again.
 */
#include "Paths.h"

#include "Error.h"
#include "NativeFile.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

std::string Reason(int error)
{
    // The system's text for an errno value, used as the reason in Error messages.
    return std::generic_category().message(error);
}

// Letters are A-Z and a-z only, so that an upper-cased practice folder finds its real name.
bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only a-z is shifted by 32 to upper case; every other byte, including those of non-ASCII
        // UTF-8 names, must match exactly.
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

std::string Join(const std::string& folder, std::string_view name)
{
    // An empty folder stands for the working directory, so the name alone becomes a relative path.
    if (folder.empty())
        return std::string(name);
    std::string path = folder;
    if (path.back() != '/')
        path += '/';
    path += name;
    return path;
}

// The entries of `folder` that match `name` without regard to case, in byte order; none when
// the folder cannot be listed.
std::vector<std::string> CaseVariants(const std::string& folder, std::string_view name)
{
    std::vector<std::string> variants;
    // The first component of a relative path is looked up in the working directory.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return variants;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view candidate(entry->d_name);
        if (SameIgnoringCase(candidate, name))
            variants.emplace_back(candidate);
    }
    closedir(dir);
    // Sorted so that an ambiguity message names the entries in the same order every time.
    std::sort(variants.begin(), variants.end());
    return variants;
}

// Two entries whose names differ only in case are two different folders or files here: the
// system's upper-cased paths cannot tell them apart, so neither is picked.
[[noreturn]] void RaiseAmbiguous(std::string_view windowsPath, const std::string& folder,
                                 const std::vector<std::string>& variants)
{
    std::string names;
    for (const std::string& variant : variants)
        names += (names.empty() ? "" : ", ") + Join(folder, variant);
    throw Error("The path " + std::string(windowsPath) + " is ambiguous: it matches " + names +
                ", whose names differ only in case");
}

}  // namespace

std::string ProgramFilePath()
{
    // readlink does not add a terminator and cuts long paths short without an error, so a result
    // that fills the whole buffer may be cut. The buffer then doubles and the call repeats: a
    // 256-byte result leads to a retry with 512 bytes.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        // An empty path when the link cannot be read.
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(length));
            for (char& c : path)
                if (c == '/')
                    c = '\\';
            return path;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string NativePath(std::string_view windowsPath)
{
    std::string native;
    // Only a leading separator makes the result absolute; otherwise it stays relative to the
    // working directory.
    if (!windowsPath.empty() && IsSeparator(windowsPath.front()))
        native = "/";
    bool resolving = true;  // once a component is missing, nothing below it can exist
    std::size_t at = 0;
    while (at < windowsPath.size()) {
        if (IsSeparator(windowsPath[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < windowsPath.size() && !IsSeparator(windowsPath[end]))
            ++end;
        const std::string_view component = windowsPath.substr(at, end - at);
        at = end;

        std::string exact = Join(native, component);
        if (resolving) {
            // On "\OPT\QV", a root holding "opt" makes the first component resolve to "/opt".
            const std::vector<std::string> variants = CaseVariants(native, component);
            if (variants.size() > 1)
                RaiseAmbiguous(windowsPath, native, variants);
            if (variants.size() == 1) {
                native = Join(native, variants.front());
                continue;
            }
            // A folder that cannot be listed may still be passed through by its exact name.
            struct stat info;
            // lstat, so a symbolic link counts as present even when its target is missing.
            if (lstat(exact.c_str(), &info) == 0) {
                native = std::move(exact);
                continue;
            }
            // From here on, the remaining components are joined as given, with no folder listed.
            resolving = false;
        }
        native = std::move(exact);
    }
    return native;
}

bool FileExists(std::string_view windowsPath)
{
    struct stat info;
    // stat follows symbolic links, so a link to a regular file counts as a file.
    return stat(NativePath(windowsPath).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DeleteFile(std::string_view windowsPath)
{
    return unlink(NativePath(windowsPath).c_str()) == 0;
}

std::string ReadWholeFile(std::string_view windowsPath)
{
    NativeFileRead file = ReadNativeFile(NativePath(windowsPath));
    // An open failure carries no reason in its message, unlike a read failure.
    if (file.failure == NativeFileRead::Failure::Open)
        throw Error("Cannot open file " + std::string(windowsPath));
    if (file.failure == NativeFileRead::Failure::NotRegular)
        throw Error("Cannot open file " + std::string(windowsPath) + ": it is not a regular file");
    if (file.failure == NativeFileRead::Failure::Read)
        throw Error("Cannot read file " + std::string(windowsPath) + ": " + Reason(file.error));
    return std::move(file.content);
}

TextFile::~TextFile() { CloseQuietly(); }

void TextFile::CloseQuietly() noexcept
{
    if (m_fd < 0)
        return;
    try {
        // Flush raises on a failed write; that is swallowed here so the descriptor is still
        // closed.
        Flush();
    } catch (...) {
        // Closing must not raise; what could be written has been.
    }
    ::close(m_fd);
    m_fd = -1;
}

void TextFile::Rewrite(std::string_view windowsPath)
{
    CloseQuietly();
    // A new file starts with no recorded failure.
    m_failure = 0;
    m_buffer.clear();
    m_path = std::string(windowsPath);
    // Mode 0666 less the umask; O_TRUNC empties an existing file.
    m_fd = ::open(NativePath(windowsPath).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0)
        throw Error("Cannot create file " + m_path + ": " + Reason(errno));
    // The extra room above the block size lets the line that crosses the threshold usually fit
    // without reallocating.
    m_buffer.reserve(kBlockSize + 4096);
}

void TextFile::WriteLine(std::string_view text)
{
    if (m_fd < 0)
        throw Error("File not open");
    m_buffer.append(text);
    m_buffer.append("\r\n", 2);
    // With a failure recorded, Flush raises the stored error at once instead of buffering more.
    if (m_buffer.size() >= kBlockSize || m_failure != 0)
        Flush();
}

void TextFile::Flush()
{
    size_t written = 0;
    while (m_failure == 0 && written < m_buffer.size()) {
        const ssize_t count = ::write(m_fd, m_buffer.data() + written, m_buffer.size() - written);
        if (count > 0)
            written += size_t(count);
        else if (count < 0 && errno != EINTR)
            m_failure = errno ? errno : EIO;
        else if (count == 0)
            m_failure = EIO;
    }
    // Cleared even after a failure, so bytes that were not written are dropped.
    m_buffer.clear();
    if (m_failure != 0)
        throw Error("Cannot write to file " + m_path + ": " + Reason(m_failure));
}

void TextFile::Close()
{
    if (m_fd < 0)
        throw Error("File not open");
    const int fd = m_fd;
    try {
        Flush();
    } catch (...) {
        // m_fd is marked closed before rethrowing, so the destructor neither flushes nor closes
        // the descriptor a second time.
        m_fd = -1;
        ::close(fd);
        throw;
    }
    m_fd = -1;
    // An EINTR from close is not raised as a failure.
    if (::close(fd) != 0 && errno != EINTR)
        throw Error("Cannot write to file " + m_path + ": " + Reason(errno));
}

}  // namespace platform

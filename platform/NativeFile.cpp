#include "NativeFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// Temporary files are named "." + the file's name + ".tmp" + process id + "-" + a count.
std::string TemporaryPrefix(const std::string& base)
{
    return "." + base + ".tmp";
}

bool IsTemporaryNameOf(std::string_view name, const std::string& base)
{
    const std::string prefix = TemporaryPrefix(base);
    if (name.substr(0, prefix.size()) != prefix)
        return false;
    name.remove_prefix(prefix.size());
    const std::size_t dash = name.find('-');
    const auto allDigits = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dash != std::string_view::npos && allDigits(name.substr(0, dash)) && allDigits(name.substr(dash + 1));
}

// Whether `fd` is still what the folder holds under `name` (a clean-up may have removed it).
bool StillNamed(int folderFd, const char* name, int fd)
{
    struct stat named, held;
    return ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Takes the lock of a temporary file just made, waiting for a clean-up that holds it; false when
// that clean-up removed the file. A file system without locks lets the replacement go on unguarded
// (its clean-up removes nothing either).
bool LockAsOwnName(int fd, const std::string& path)
{
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    return StillNamed(AT_FDCWD, path.c_str(), fd);
}

// Removes the temporary files of `base` that replacements killed half-way left in the folder. A
// replacement still going on holds its file's lock, and its file stays.
void RemoveLeftoverTemporaries(const std::string& folder, const std::string& base)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const int folderFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryNameOf(entry->d_name, base))
            continue;
        const int flags = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
        int fd = ::openat(folderFd, entry->d_name, O_RDONLY | flags);
        if (fd < 0 && errno == EACCES)
            fd = ::openat(folderFd, entry->d_name, O_WRONLY | flags);
        if (fd < 0)
            continue;
        struct stat info;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            StillNamed(folderFd, entry->d_name, fd))
            ::unlinkat(folderFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

}  // namespace

NativeFileRead ReadNativeFile(const std::string& nativePath)
{
    NativeFileRead result;
    const auto refused = [&result](NativeFileRead::Failure failure, int error) {
        result.failure = failure;
        result.error = error;
        return result;
    };
    // Opening a device or a pipe may act on it already, so what is no file is not opened at all;
    // when the look fails, the open below gives the reason.
    struct stat info;
    if (::stat(nativePath.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return refused(NativeFileRead::Failure::NotRegular, EINVAL);
    // Without blocking, should a pipe take the file's place between the look and the open.
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refused(NativeFileRead::Failure::Open, errno);
    const int statError = ::fstat(fd, &info) != 0 ? errno : 0;
    if (statError != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        if (statError != 0)
            return refused(NativeFileRead::Failure::Open, statError);
        if (S_ISDIR(info.st_mode))
            return refused(NativeFileRead::Failure::Open, EISDIR);
        return refused(NativeFileRead::Failure::NotRegular, EINVAL);
    }
    result.content.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.failure = NativeFileRead::Failure::Read;
            result.error = errno;
            result.content.clear();
            ::close(fd);
            return result;
        }
        result.content.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return result;
}

bool ReplaceFileAtomically(const std::string& nativePath, std::string_view content, mode_t newFileMode,
                           KeepMode keepMode)
{
    struct stat info {};
    const bool existed = ::stat(nativePath.c_str(), &info) == 0;

    const std::size_t slash = nativePath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string("./") : nativePath.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
    RemoveLeftoverTemporaries(folder, base);

    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + TemporaryPrefix(base) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
        if (fd < 0 && errno != EEXIST)
            return false;
        // Locked for as long as it is being written, so another replacement's clean-up leaves it
        // alone; should that clean-up have taken it before the lock, the next name is tried.
        if (fd >= 0 && !LockAsOwnName(fd, temporary)) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        return false;

    bool ok = true;
    if (existed && ::fchmod(fd, info.st_mode & 07777) != 0)
        ok = keepMode == KeepMode::BestEffort;
    ok = ok && WriteAll(fd, content) && ::fsync(fd) == 0;
    ok = ok && ::rename(temporary.c_str(), nativePath.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    ::close(fd);  // the lock goes only now, when the name is no longer a temporary one
    if (!ok)
        return false;
    // The rename itself must survive a crash too.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

}  // namespace platform

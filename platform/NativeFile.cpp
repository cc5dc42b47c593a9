#include "NativeFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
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
    const std::string folder = slash == std::string::npos ? std::string(".") : nativePath.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);

    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + "." + base + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    bool ok = true;
    if (existed && ::fchmod(fd, info.st_mode & 07777) != 0)
        ok = keepMode == KeepMode::BestEffort;
    ok = ok && WriteAll(fd, content) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), nativePath.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself must survive a crash too.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

}  // namespace platform

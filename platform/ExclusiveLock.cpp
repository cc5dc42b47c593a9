#include "ExclusiveLock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace platform {

ExclusiveLock::ExclusiveLock(const std::string& lockFilePath, int waitSeconds)
{
    // Read-only is enough for flock; the file holds nothing and is only for its user.
    m_fd = ::open(lockFilePath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_held = true;
            return;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

ExclusiveLock::~ExclusiveLock()
{
    if (m_fd >= 0)
        ::close(m_fd);  // releases the lock
}

}  // namespace platform

#pragma once
// An exclusive lock among processes, held for the life of the object: flock(2) on a file kept
// beside the file it guards for this purpose alone, since that file itself is replaced by
// renaming and a lock on it would stay with the old one.
#include <string>

namespace platform {

class ExclusiveLock {
public:
    // Creates the lock file when missing and waits while another process holds the lock; gives
    // up after `waitSeconds`, so a stuck holder shows as a failure rather than a hang.
    explicit ExclusiveLock(const std::string& lockFilePath, int waitSeconds = 10);
    ~ExclusiveLock();
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

    bool Held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

}  // namespace platform

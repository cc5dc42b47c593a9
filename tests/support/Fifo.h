#pragma once
// A named pipe where code expects a file. Should the code wait on the pipe, a watchdog opens the
// pipe's other end after a deadline, over and over, so the code goes on and the test can report
// the wait instead of hanging.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

class Fifo {
public:
    explicit Fifo(std::string path, std::chrono::milliseconds deadline = std::chrono::seconds(3))
        : m_path(std::move(path))
    {
        m_made = ::mkfifo(m_path.c_str(), 0644) == 0;
        m_watchdog = std::thread([this, deadline] { Watch(deadline); });
    }

    ~Fifo()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_watchdog.join();
        ::unlink(m_path.c_str());
    }

    Fifo(const Fifo&) = delete;
    Fifo& operator=(const Fifo&) = delete;

    bool Made() const { return m_made; }
    const std::string& Path() const { return m_path; }

    // Whether anyone had the pipe open for reading after the deadline.
    bool Waited() const { return m_waited; }

    // Whether the pipe itself is still there.
    bool StillThere() const
    {
        struct stat info;
        return ::lstat(m_path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
    }

private:
    void Watch(std::chrono::milliseconds deadline)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, deadline, [this] { return m_stop; }))
            return;
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stop; })) {
            // Opening the writing end succeeds only while a reader holds the pipe open.
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_waited = true;
                ::close(fd);
            }
        }
    }

    std::string m_path;
    bool m_made = false;
    std::atomic<bool> m_waited{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_watchdog;
};

}  // namespace testsupport

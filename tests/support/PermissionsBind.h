#pragma once
// File permissions that bind the superuser too, so a refused write is checked when the tests
// run as root (as CI does).
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testsupport {

// While it lives, the calling thread works without the capabilities that let root past file
// permissions (reading, writing and searching what it may not, acting as any file's owner).
// They leave only the effective set, so they come back when it ends. Capabilities belong to
// each thread: the step that must be refused runs on the thread that holds this.
class PermissionsBind {
public:
    PermissionsBind()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0) {
            ADD_FAILURE() << "capget: " << std::strerror(errno);
            return;
        }
        __user_cap_data_struct bound[2] = {m_saved[0], m_saved[1]};
        bound[0].effective &= ~(Bit(CAP_DAC_OVERRIDE) | Bit(CAP_DAC_READ_SEARCH) | Bit(CAP_FOWNER));
        if (::syscall(SYS_capset, &m_header, bound) != 0) {
            ADD_FAILURE() << "capset: " << std::strerror(errno);
            return;
        }
        m_dropped = true;
    }
    ~PermissionsBind()
    {
        if (m_dropped && ::syscall(SYS_capset, &m_header, m_saved) != 0)
            ADD_FAILURE() << "capset (restoring): " << std::strerror(errno);
    }
    PermissionsBind(const PermissionsBind&) = delete;
    PermissionsBind& operator=(const PermissionsBind&) = delete;

private:
    static __u32 Bit(int capability) { return __u32(1) << capability; }

    __user_cap_header_struct m_header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] {};
    bool m_dropped = false;
};

}  // namespace testsupport

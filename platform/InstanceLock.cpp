/*
 * Lets one process at a time hold a named lock file, relying on flock rather than on the file's
 * existence or content.
 */
#include "platform/InstanceLock.h"

#include "platform/Error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace InstanceLock {

bool Acquire(const std::string& folder, const std::string& name) {
    std::string path = folder + "/" + name + ".lock";
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and with it the
    // lock.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw EInOutError("Cannot open lock file \"" + path + "\": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // The descriptor stays open for the rest of the process.
    return true;
}

} // namespace InstanceLock

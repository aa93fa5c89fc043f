#include "platform/FileIO.h"

#include "platform/Error.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileIO {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
    throw EInOutError(what + " \"" + path + "\": " + std::strerror(err));
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

void WriteAll(int fd, std::string_view data, const std::string& path) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("Cannot write", path, errno);
        }
        done += static_cast<size_t>(n);
    }
}

} // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ReadWholeFile(const std::string& path) {
    Fd f;
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f.fd < 0)
        Fail("Cannot open file", path, errno);
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("Cannot read file", path, errno);
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

std::string DirectoryOf(const std::string& path) {
    auto pos = path.find_last_of('/');
    if (pos == std::string::npos)
        return "";
    return pos == 0 ? "/" : path.substr(0, pos);
}

namespace {

// Every temporary of the crash-safe write is named .tolvane-tmp-<pid>-<n> in
// the destination's folder: short, so that a destination name near the
// file-name limit still has room, and recognisable, so that a later write can
// clear the ones a killed writer left behind.
constexpr std::string_view TempPrefix = ".tolvane-tmp-";

std::atomic<bool> UnnamedTemporaries{true};

std::string NewTempName() {
    static std::atomic<unsigned> counter{0};
    return std::string(TempPrefix) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

std::string InFolder(const std::string& dir, const std::string& name) {
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Removes the temporaries in dir whose writer is gone. A writer holds an
// exclusive flock on its temporary for as long as the temporary has a name, and
// the kernel drops the lock when the writer dies, so a temporary whose lock can
// be taken belongs to no one.
void ClearStaleTemporaries(const std::string& dir) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return;
    const int dfd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (!name.starts_with(TempPrefix))
            continue;
        Fd f;
        f.fd = ::openat(dfd, e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (f.fd < 0 || ::flock(f.fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        // Unlink only the file that was locked, not one that took its name since.
        struct stat held {}, named {};
        if (::fstat(f.fd, &held) == 0 && ::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(held.st_mode) && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            ::unlinkat(dfd, e->d_name, 0);
    }
    ::closedir(d);
}

void WriteAndSync(int fd, std::string_view data, const std::string& path) {
    WriteAll(fd, data, path);
    if (::fsync(fd) != 0)
        Fail("Cannot flush file", path, errno);
}

void SyncFolder(const std::string& dir) {
    Fd d;
    d.fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d.fd >= 0)
        ::fsync(d.fd);
}

// Gives the open unnamed file the name target (which must not exist).
bool LinkUnnamed(int fd, const std::string& target) {
    if (::linkat(fd, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // Without the capability that AT_EMPTY_PATH needs, the descriptor's /proc
    // link names the same file.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The data goes to a file without a name, which nothing can leave behind, and
// the finished file is linked in: straight under path when there is none yet,
// else under a temporary name that is renamed over path at once. False when
// the file system has no unnamed files (the caller then writes a named one).
bool WriteThroughUnnamed(const std::string& path, const std::string& dir, std::string_view data) {
    Fd f;
    f.fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (f.fd < 0)
        return false;
    if (::flock(f.fd, LOCK_EX) != 0)
        Fail("Cannot lock file", path, errno);
    WriteAndSync(f.fd, data, path);
    if (LinkUnnamed(f.fd, path))
        return true;
    if (errno != EEXIST && !FileExists(path))
        return false; // no way to link it in here
    for (int attempt = 0;; ++attempt) {
        const std::string tmp = InFolder(dir, NewTempName());
        if (LinkUnnamed(f.fd, tmp)) {
            if (::rename(tmp.c_str(), path.c_str()) != 0) {
                const int err = errno;
                ::unlink(tmp.c_str());
                Fail("Cannot replace file", path, err);
            }
            return true;
        }
        if (errno != EEXIST || attempt == 100)
            return false;
    }
}

// The same with a named temporary, for file systems without unnamed files.
void WriteThroughNamed(const std::string& path, const std::string& dir, std::string_view data) {
    Fd f;
    std::string tmp;
    for (;;) {
        tmp = InFolder(dir, NewTempName());
        f.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (f.fd < 0) {
            if (errno == EEXIST)
                continue;
            Fail("Cannot create file", path, errno);
        }
        if (::flock(f.fd, LOCK_EX) != 0) {
            const int err = errno;
            ::unlink(tmp.c_str());
            Fail("Cannot lock file", path, err);
        }
        // A concurrent write may have cleared the name before the lock was
        // taken; then take a new one.
        struct stat held {}, named {};
        if (::fstat(f.fd, &held) == 0 && ::stat(tmp.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            break;
        ::close(f.fd);
        f.fd = -1;
    }
    try {
        WriteAndSync(f.fd, data, path);
    } catch (...) {
        ::unlink(tmp.c_str());
        throw;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        Fail("Cannot replace file", path, err);
    }
}

} // namespace

void WriteFileAtomic(const std::string& path, std::string_view data) {
    const std::string dir = DirectoryOf(path);
    ClearStaleTemporaries(dir);
    if (!UnnamedTemporaries.load() || !WriteThroughUnnamed(path, dir, data))
        WriteThroughNamed(path, dir, data);
    SyncFolder(dir);
}

void UseUnnamedTemporaries(bool use) {
    UnnamedTemporaries.store(use);
}

void MakeDirectories(const std::string& path, unsigned mode) {
    if (path.empty() || DirectoryExists(path))
        return;
    std::string parent = DirectoryOf(path);
    if (!parent.empty() && parent != path)
        MakeDirectories(parent, mode);
    if (::mkdir(path.c_str(), mode) != 0) {
        int err = errno;
        // Made meanwhile by someone else is fine; a file of that name is not.
        if (err != EEXIST)
            Fail("Cannot create folder", path, err);
        if (!DirectoryExists(path))
            Fail("Cannot create folder", path, ENOTDIR);
    }
}

} // namespace FileIO

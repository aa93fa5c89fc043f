#include "platform/FileIO.h"

#include "platform/Error.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

void WriteFileAtomic(const std::string& path, std::string_view data) {
    static std::atomic<unsigned> counter{0};
    std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    {
        Fd f;
        f.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (f.fd < 0)
            Fail("Cannot create file", tmp, errno);
        try {
            WriteAll(f.fd, data, tmp);
            if (::fsync(f.fd) != 0)
                Fail("Cannot flush file", tmp, errno);
        } catch (...) {
            ::unlink(tmp.c_str());
            throw;
        }
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        Fail("Cannot replace file", path, err);
    }
    std::string dir = DirectoryOf(path);
    Fd d;
    d.fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d.fd >= 0)
        ::fsync(d.fd);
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

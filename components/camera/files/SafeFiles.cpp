/*
 * Reads and writes regular files by path, turning system call failures into std::runtime_error.
 * Reading checks the opened descriptor, not the path, and then reads up to the cap. Writing finds
 * the file to replace, fills a temporary one in the same directory, and renames it over the target
 * only after its bytes are flushed. In between, errors travel as errno values so that the
 * temporary file is removed before the exception is thrown.
 */
#include "files/SafeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace Orvix::Detail {
namespace {

std::string Why(int error) { return error != 0 ? std::string(": ") + std::strerror(error) : ""; }

// Takes errno by value, before building the message can change it: "cannot write the frame file
// /tmp/a.png: Permission denied".
[[noreturn]] void Fail(std::string_view what, const std::string& path, std::string_view doing,
                       int error) {
    throw std::runtime_error(std::string(doing) + " the " + std::string(what) + " " + path +
                             Why(error));
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }
    // The close's own failure: on some file systems the last write's error shows only here.
    int Close() {
        // Cleared first so that the destructor does not close the number again: by then another
        // thread's open may have been given it.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

  private:
    int fd_;
};

const char* Kind(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

[[noreturn]] void NotRegular(std::string_view what, const std::string& path, mode_t mode) {
    throw std::runtime_error("the " + std::string(what) + " " + path + " is " + Kind(mode) +
                             ", not a regular file");
}

// Returns 0 or an errno value. write may take fewer bytes than asked, so the loop drops what was
// taken and offers the rest; an interrupted call is repeated.
int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// A name no other writer picks: the process, a count and the clock.
std::string TemporaryName(const std::string& path) {
    static std::atomic<unsigned long> count{0};
    const auto now = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    return path + "." + std::to_string(::getpid()) + "-" + std::to_string(++count) + "-" +
           std::to_string(now % 1000000007ULL) + ".tmp";
}

// The file a write replaces: `path` itself, or what the link at `path` names.
std::string Target(const std::string& path, std::string_view what, struct stat& old, bool& exists) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno != ENOENT) Fail(what, path, "cannot write", errno);
        exists = false;
        return path;
    }
    if (!S_ISLNK(link.st_mode)) {
        if (!S_ISREG(link.st_mode)) NotRegular(what, path, link.st_mode);
        old = link;
        exists = true;
        return path;
    }
    // A link whose target is missing ends here: lstat found the link, stat does not find the file.
    if (::stat(path.c_str(), &old) != 0) Fail(what, path, "cannot write through the link", errno);
    if (!S_ISREG(old.st_mode)) NotRegular(what, path, old.st_mode);
    exists = true;
    // The resolved name is what gets replaced; renaming over `path` would put a file in place of
    // the link. realpath allocates the buffer, hence the free.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) Fail(what, path, "cannot write through the link", errno);
    std::string target(resolved);
    std::free(resolved);
    return target;
}

void Replace(const std::string& path, std::initializer_list<std::string_view> pieces,
             std::string_view what) {
    struct stat old {};
    bool exists = false;
    const std::string target = Target(path, what, old, exists);
    std::string temporary;
    int fd = -1;
    // Only a name already taken is tried again; O_EXCL makes open fail on it, even on a link,
    // instead of reusing it.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryName(target);
        // 0666 as the umask leaves it, without reading (and so changing) the umask.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) Fail(what, path, "cannot write", errno);
    }
    if (fd < 0) Fail(what, path, "cannot write", EEXIST);
    Descriptor file(fd);
    // From here to the unlink nothing throws, since only that unlink removes the temporary file.
    // The first failure is kept and the steps after it, except the close, are skipped.
    int error = 0;
    // Owner before mode, because changing the owner can clear the set-user-ID and set-group-ID
    // bits. fchmod ignores the umask, and the mask drops the file type: 0100640 gives 0640.
    if (exists) {
        // Best kept: an owner only root may give, and a mode the owner may always set.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            (void)::fchown(file.get(), old.st_uid, old.st_gid);
        }
        if (::fchmod(file.get(), old.st_mode & 07777) != 0) error = errno;
    }
    for (const std::string_view piece : pieces) {
        if (error == 0) error = WriteAll(file.get(), piece);
    }
    // Flushed before the rename: otherwise a crash could leave the target's name on a file whose
    // bytes never reached the disk.
    if (error == 0 && ::fsync(file.get()) != 0) error = errno;
    const int closed = file.Close();
    if (error == 0) error = closed;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        Fail(what, path, "cannot write", error);
    }
    // The rename itself is durable once the directory is flushed; a failure here loses nothing.
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : target.substr(0, slash);
    const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

std::string ReadRegularFile(const std::string& path, std::size_t cap, std::string_view what) {
    try {
        // Non-blocking so that a FIFO without a writer is opened, and then refused, at once.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) Fail(what, path, "cannot read", errno);
        Descriptor file(fd);
        // Asked of the descriptor, so the file checked is the file read even if the path changes
        // meanwhile.
        struct stat status {};
        if (::fstat(file.get(), &status) != 0) Fail(what, path, "cannot read", errno);
        if (!S_ISREG(status.st_mode)) NotRegular(what, path, status.st_mode);
        const auto tooLarge = [&] {
            throw std::runtime_error("the " + std::string(what) + " " + path + " is larger than " +
                                     std::to_string(cap) + " bytes");
        };
        if (status.st_size < 0 || static_cast<unsigned long long>(status.st_size) > cap) {
            tooLarge();
        }
        std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
        std::size_t have = 0;
        // Read to the end, not to the size fstat saw: the file may grow while it is read.
        for (;;) {
            // A full buffer does not prove the end. Under a large enough cap, a 10000-byte file
            // fills its buffer, which grows to 20000 for the read that returns 0; an empty one
            // grows to 4096. Growing also keeps the next read from asking for zero bytes, which
            // would look like the end.
            if (have == bytes.size()) {
                // At the cap the buffer may not grow, so one spare byte is asked for: end of file
                // means the size is exactly the cap, a byte means it is over.
                if (bytes.size() >= cap) {
                    char extra = 0;
                    ssize_t n = 0;
                    do {
                        n = ::read(file.get(), &extra, 1);
                    } while (n < 0 && errno == EINTR);
                    if (n < 0) Fail(what, path, "cannot read", errno);
                    if (n > 0) tooLarge();
                    break;
                }
                bytes.resize(std::min(cap, std::max<std::size_t>(bytes.size() * 2, 4096)));
            }
            const ssize_t n = ::read(file.get(), bytes.data() + have, bytes.size() - have);
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail(what, path, "cannot read", errno);
            }
            if (n == 0) break;
            have += static_cast<std::size_t>(n);
        }
        // Cuts the zero-filled room that was never read into.
        bytes.resize(have);
        return bytes;
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("cannot read the " + std::string(what) + " " + path +
                                 ": out of memory");
    }
}

void ReplaceFile(const std::string& path, std::initializer_list<std::string_view> pieces,
                 std::string_view what) {
    try {
        // Running out of memory becomes the same exception type as the other failures, so callers
        // handle one.
        Replace(path, pieces, what);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("cannot write the " + std::string(what) + " " + path +
                                 ": out of memory");
    }
}

}  // namespace Orvix::Detail

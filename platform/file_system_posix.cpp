/*
 * Implements file access on POSIX calls: size-limited reads, writes, folder creation and checks,
 * and an exclusive lock. Failed writes, renames and folder creation throw WriteError through
 * fail(), reads report a ReadStatus, and folder checks return a reason or nothing. To replace a
 * file durably, the calls go in this order: create(), write() until every byte is taken, sync(),
 * close(), rename(), then syncFolder() on the folder holding it. Open descriptors belong to small
 * objects that close them when destroyed.
 */
#include "app_folder.h"
#include "core/errors.h"
#include "core/file_system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tallivant {

namespace {

// Takes the error code as an argument because a close() made before reporting may overwrite errno.
[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
    throw WriteError(what + " " + path + ": " + std::strerror(err));
}

// Closes a file descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // The source is left with -1, so just one of the two objects closes the descriptor.
    Descriptor(Descriptor&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Opens a regular file of at most maxBytes for reading, setting `status` to ok and `size` to its
// size, or to why it cannot be read. Never waits on a FIFO or a device.
Descriptor openForReading(const std::string& path, std::size_t maxBytes, ReadStatus& status, std::size_t& size) {
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        // ENOTDIR means a parent in the path is a plain file, as in "notes.txt/a", so nothing can
        // exist there: missing, not failed.
        status = (errno == ENOENT || errno == ENOTDIR) ? ReadStatus::missing : ReadStatus::failed;
        return fd;
    }
    struct stat st {};
    // Asks the open descriptor, not the path, so the checks hold for the very file that is read
    // even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0) {
        status = ReadStatus::failed;
    } else if (!S_ISREG(st.st_mode)) {
        status = ReadStatus::notAFile;
    } else if (static_cast<std::size_t>(st.st_size) > maxBytes) {
        status = ReadStatus::tooLarge;
    } else {
        status = ReadStatus::ok;
        size = static_cast<std::size_t>(st.st_size);
    }
    // The descriptor may be open even when the status is not ok, so callers must go by the status.
    // `size` is set for ok alone.
    return fd;
}

class PosixFile : public WritableFile {
public:
    PosixFile(int fd, std::string path)
        : m_fd(fd)
        , m_path(std::move(path)) {}
    // Closes a file that was not closed explicitly, but cannot report an error; call close() to
    // learn of one.
    ~PosixFile() override {
        if (m_fd >= 0) ::close(m_fd);
    }
    // Makes one successful write and returns its count, which may be less than `size`; the caller
    // has to pass the rest again. A call interrupted by a signal before writing anything is
    // repeated.
    std::size_t write(const char* data, std::size_t size) override {
        for (;;) {
            ssize_t n = ::write(m_fd, data, size);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) fail("Cannot write", m_path, errno);
        }
    }
    void sync() override {
        if (::fsync(m_fd) != 0) fail("Cannot flush", m_path, errno);
    }
    void close() override {
        int fd = m_fd;
        // Cleared before the result is known: after a failed close the number may already belong
        // to another file, and the destructor must not close it again.
        m_fd = -1;
        if (::close(fd) != 0) fail("Cannot close", m_path, errno);
    }

private:
    int m_fd;
    std::string m_path;
};

// flock() locks belong to the open file description: closing the descriptor releases the lock,
// also when the process dies.
class PosixLock : public FileLock {
public:
    // Takes over an open descriptor that already holds the lock.
    explicit PosixLock(int fd)
        : m_fd(fd) {}
    ~PosixLock() override { ::close(m_fd); }

private:
    int m_fd;
};

class PosixFileSystem : public FileSystem {
public:
    std::unique_ptr<WritableFile> create(const std::string& path) override {
        // O_TRUNC empties an existing file at once, so its old content is gone before the first
        // write.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) fail("Cannot create", path, errno);
        return std::make_unique<PosixFile>(fd, path);
    }
    void rename(const std::string& from, const std::string& to) override {
        // Replaces an existing target in one step, so readers see the old file or the new one.
        // Both paths must be on the same file system.
        if (::rename(from.c_str(), to.c_str()) != 0) fail("Cannot replace", to, errno);
    }
    // Flushes the folder's entries, without which a finished rename could be lost in a power
    // failure.
    void syncFolder(const std::string& folder) override {
        int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) fail("Cannot open folder", folder, errno);
        int rc = ::fsync(fd);
        int err = errno;
        ::close(fd);
        if (rc != 0) fail("Cannot flush folder", folder, err);
    }
    // Failures are ignored, including a file that is not there.
    void remove(const std::string& path) noexcept override { ::unlink(path.c_str()); }
    void createFolders(const std::string& folder) override {
        std::string partial;
        std::size_t pos = 0;
        while (pos != std::string::npos) {
            // Starting at pos + 1 steps over a leading slash: "/a/b" gives "/a", then "/a/b" when
            // no further slash is found, which also ends the loop.
            pos = folder.find('/', pos + 1);
            partial = folder.substr(0, pos);
            if (partial.empty()) continue;
            if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) fail("Cannot create folder", partial, errno);
        }
        // EEXIST is also what a plain file of that name gives, so the final path is checked to be
        // a folder. An empty path creates nothing and fails here.
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) fail("Cannot create folder", folder, errno);
        if (!S_ISDIR(st.st_mode)) fail("Cannot use folder", folder, ENOTDIR);
    }
    ReadResult read(const std::string& path, std::size_t maxBytes) override {
        ReadResult result;
        std::size_t size = 0;
        Descriptor fd = openForReading(path, maxBytes, result.status, size);
        if (result.status != ReadStatus::ok) return result;
        std::string& out = result.bytes;
        // One spare byte so that reaching the end does not force a regrow and copy of the file.
        out.resize(size + 1);
        std::size_t got = 0;
        for (;;) {
            if (got == out.size()) out.resize(out.size() + 4096); // the file may have grown
            ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return ReadResult{ReadStatus::failed, {}};
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
            // The size was within the limit at opening; this catches a file that has grown since.
            if (got > maxBytes) return ReadResult{ReadStatus::tooLarge, {}};
        }
        out.resize(got);
        return result;
    }
    // Hands over the file in pieces of at most 1 MiB, each with the size found at opening. The
    // buffer is reused, so a piece is valid only during its call. Pieces may already have been
    // delivered when failed or tooLarge is returned, so the result counts only once ok comes back.
    // An empty file gives ok without a call.
    ReadStatus readPieces(const std::string& path, std::size_t maxBytes, const PieceCallback& onPiece) override {
        ReadStatus status = ReadStatus::ok;
        std::size_t size = 0;
        Descriptor fd = openForReading(path, maxBytes, status, size);
        if (status != ReadStatus::ok) return status;
        constexpr std::size_t kPiece = 1 << 20;
        std::unique_ptr<char[]> buffer(new char[kPiece]);
        std::size_t got = 0;
        for (;;) {
            ssize_t n = ::read(fd.get(), buffer.get(), kPiece);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return ReadStatus::failed;
            if (n == 0) return ReadStatus::ok;
            got += static_cast<std::size_t>(n);
            if (got > maxBytes) return ReadStatus::tooLarge; // it grew while being read
            onPiece(std::string_view(buffer.get(), static_cast<std::size_t>(n)), size);
        }
    }
    bool exists(const std::string& path) override {
        struct stat st {};
        // lstat does not follow links, so a symbolic link whose target is gone still counts as
        // existing.
        return ::lstat(path.c_str(), &st) == 0;
    }
    std::vector<std::string> listFolder(const std::string& folder) override {
        std::vector<std::string> names;
        DIR* dir = ::opendir(folder.c_str());
        // A folder that cannot be opened looks the same as an empty one; checkReadable() gives the
        // reason.
        if (!dir) return names;
        while (dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(std::move(name));
        }
        ::closedir(dir);
        return names;
    }
    std::optional<std::string> checkFolder(const std::string& folder) override {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) return std::string(std::strerror(errno));
        if (!S_ISDIR(st.st_mode)) return std::string("it is not a folder");
        // X_OK on a folder is the right to reach the files in it; without it, names could be
        // listed but not opened.
        if (::access(folder.c_str(), R_OK | W_OK | X_OK) != 0) return std::string(std::strerror(errno));
        // access() judges by the real user ID, so opening the folder also tries it with the rights
        // the process runs with.
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return std::string(std::strerror(errno));
        ::closedir(dir);
        return std::nullopt;
    }
    // Like checkFolder(), but without asking for write access or trying to open the folder.
    std::optional<std::string> checkReadable(const std::string& folder) override {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) return std::string(std::strerror(errno));
        if (!S_ISDIR(st.st_mode)) return std::string("it is not a folder");
        if (::access(folder.c_str(), R_OK | X_OK) != 0) return std::string(std::strerror(errno));
        return std::nullopt;
    }
    // Returns nullptr when the lock is held elsewhere and throws on other failures. Each call
    // opens the file anew, so a second attempt within this process is refused too while the first
    // lock lives. The lock file stays on disk after release.
    std::unique_ptr<FileLock> tryLock(const std::string& path) override {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) fail("Cannot open the lock file", path, errno);
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::make_unique<PosixLock>(fd);
            if (errno == EINTR) continue;
            // Saved before close(), which may change errno.
            int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) return nullptr;
            fail("Cannot lock", path, err);
        }
    }
};

} // namespace

FileSystem& nativeFileSystem() {
    static PosixFileSystem fs;
    return fs;
}

// Relative values are passed over: XDG_DATA_HOME "data" with HOME "/home/me" gives
// "/home/me/.local/share/quorbel/Holmcrest". With neither absolute there is no result. The folder
// is named here, not created.
std::optional<std::string> appSupportDirectory() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.local/share";
    } else {
        return std::nullopt;
    }
    return base + "/" + std::string(kVendorFolder) + "/" + std::string(kProductFolder);
}

} // namespace tallivant

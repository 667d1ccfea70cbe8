#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallivant {

// A file opened for writing. Every call reports failure by throwing WriteError.
class WritableFile {
public:
    virtual ~WritableFile() = default;
    // Writes some of the bytes and says how many; may write fewer than asked.
    virtual std::size_t write(const char* data, std::size_t size) = 0;
    // Flushes the file's content to the disk.
    virtual void sync() = 0;
    virtual void close() = 0;
};

// How reading a file went. A file that exists but cannot be used (too large, not a regular file,
// an I/O error) is told apart from a missing one, so that it can be kept rather than overwritten.
enum class ReadStatus { ok, missing, tooLarge, notAFile, failed };

struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    std::string bytes; // only for ok
};

// An exclusive lock held for as long as the object lives.
class FileLock {
public:
    virtual ~FileLock() = default;
};

// The few file-system calls documents need, behind an interface so that tests can make any one of
// them fail (and the program can use the native calls of each OS).
class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual std::unique_ptr<WritableFile> create(const std::string& path) = 0;
    virtual void rename(const std::string& from, const std::string& to) = 0;
    // Makes a rename inside the folder durable.
    virtual void syncFolder(const std::string& folder) = 0;
    // Never throws; a missing file is fine.
    virtual void remove(const std::string& path) noexcept = 0;
    virtual void createFolders(const std::string& folder) = 0;
    // The whole file, or nothing when it is missing, unreadable or larger than maxBytes.
    std::optional<std::string> readFile(const std::string& path, std::size_t maxBytes);
    // The whole file with how reading went. Never blocks on a file that is not a regular file (a
    // FIFO, a device) and never reads more than maxBytes.
    virtual ReadResult read(const std::string& path, std::size_t maxBytes) = 0;
    // The same, handing the file over in pieces as it is read instead of whole, so that a big file
    // is never held at once; each piece comes with the file's size when it was opened. Gives how
    // reading went; when that is not ok, the pieces handed over (if any) were not the whole file.
    // This default reads the file whole and hands it over as one piece.
    using PieceCallback = std::function<void(std::string_view piece, std::size_t fileSize)>;
    virtual ReadStatus readPieces(const std::string& path, std::size_t maxBytes, const PieceCallback& onPiece);
    // True when something (file, folder or other) exists under the path.
    virtual bool exists(const std::string& path) = 0;
    virtual std::vector<std::string> listFolder(const std::string& folder) = 0;
    // Nothing when the folder can be read and written, otherwise why not.
    virtual std::optional<std::string> checkFolder(const std::string& folder) = 0;
    // Nothing when the folder can be read, otherwise why not.
    virtual std::optional<std::string> checkReadable(const std::string& folder) = 0;
    // Takes an exclusive lock on the file at `path` (created when missing) without waiting: nullptr
    // when another process holds it. Throws WriteError when the lock file cannot be opened.
    virtual std::unique_ptr<FileLock> tryLock(const std::string& path) = 0;
};

// A file's content made piece by piece: it calls `emit` with each piece in order, so that a big
// document never needs to be held whole. It may throw to stop the write.
using ContentWriter = std::function<void(const std::function<void(std::string_view piece)>& emit)>;

// Writes the content to a new file at `path` and flushes it to the disk. On failure the partial
// file is removed and the error thrown.
void writeFlushedFile(FileSystem& fs, const std::string& path, const ContentWriter& content);
void writeFlushedFile(FileSystem& fs, const std::string& path, std::string_view bytes);

// The folder part of a path ("." when there is none).
std::string parentFolder(const std::string& path);

// Replaces `path` whole with `bytes`: writes `path`.tmp, flushes it, renames it over `path`, then
// flushes the folder. On any failure the previous file stays, the temporary file is removed and the
// error is thrown; a failure of the final folder flush is thrown too, with the new file in place.
void replaceFile(FileSystem& fs, const std::string& path, const ContentWriter& content);
void replaceFile(FileSystem& fs, const std::string& path, std::string_view bytes);

// The operating system's own file system.
FileSystem& nativeFileSystem();

// The per-user application-support folder (…/quorbel/Holmcrest), or nothing when the platform
// cannot name one.
std::optional<std::string> appSupportDirectory();

} // namespace tallivant

#pragma once

#include "errors.h"
#include "file_system.h"
#include "json.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tallivant {

// Some documents of an all-or-nothing write were already renamed into place when a later rename
// failed; the caller decides how to put them back.
class PartialWriteError : public WriteError {
public:
    struct Replaced {
        std::string name;
        bool existed; // false: the document is new and goes away again
    };
    PartialWriteError(const std::string& message, std::vector<Replaced> replaced)
        : WriteError(message)
        , m_replaced(std::move(replaced)) {}
    const std::vector<Replaced>& replaced() const { return m_replaced; }

private:
    std::vector<Replaced> m_replaced;
};

// The data folder with its named JSON documents. A document "employees.json" lives in the file
// employees.json.json; existing folders rely on those names.
class DocumentFolder {
public:
    // A year of attendance for a few hundred people is several MB; the limit leaves room for
    // thousands of employees while still refusing runaway growth.
    static constexpr std::size_t kMaxDocumentBytes = 64 * 1024 * 1024;
    // The subfolder where a restore keeps the data it replaced.
    static constexpr const char* kRestoreUndoFolder = "restore-undo";

    struct Document {
        enum class State { absent, ok, unreadable };
        State state = State::absent;
        std::string text;    // for ok
        std::string problem; // for unreadable: why, in a few words
    };

    // `folder` replaces the platform's data folder (the command line's --data); without it the
    // folder is the application-support directory followed by the app id.
    DocumentFolder(std::string appId, std::optional<std::string> folder = std::nullopt,
                   FileSystem& fs = nativeFileSystem());
    DocumentFolder(DocumentFolder&&) = default;
    // A second handle on the same folder (the sync worker keeps one); the lock stays with the
    // original.
    DocumentFolder(const DocumentFolder& other);
    DocumentFolder& operator=(const DocumentFolder&) = delete;
    ~DocumentFolder();

    // ^[a-z0-9][a-z0-9._-]{0,63}$ without "..".
    static bool isValidName(std::string_view name);

    // The folder, resolved and created on first use. Throws when it cannot be named or created.
    const std::string& path();
    std::string filePath(std::string_view name);

    // Never throws for the document's own state: missing or empty is absent; present but too
    // large, not a regular file, failing to read or not UTF-8 is unreadable.
    Document read(std::string_view name);
    // read() for a big document: its text goes to `onPiece` as it is read, never held whole, and
    // the Document's text stays empty. Its bytes are not checked as UTF-8 here: the JSON reader
    // refuses what is not. When the document turns out unreadable, the pieces handed over were not
    // all of it.
    Document readPieces(std::string_view name, const FileSystem::PieceCallback& onPiece);
    // The text of a readable document, or nothing.
    std::optional<std::string> readText(std::string_view name);
    // Nothing for an absent, empty or non-JSON document.
    std::optional<Json> readJson(std::string_view name);

    // Replaces the document whole: a temporary file, flushed, renamed over the old one, then the
    // folder flushed. On any failure the previous document stays and the error is thrown.
    void writeText(std::string_view name, std::string_view text);
    // The same with the text made piece by piece; past the size limit the write stops with
    // StateError("document too large") and the previous document stays.
    void writeDocument(std::string_view name, const ContentWriter& content);
    // Replaces several documents all or nothing: every temporary file is written and flushed
    // first; then a commit record naming them is written and flushed, and only then are they
    // renamed into place. A process killed between two renames leaves the record, and the next
    // writer finishes the renames (recoverInterruptedWrites). When a temporary file fails, all are
    // removed and no document changes. A failing rename (rare: the files are complete by then)
    // throws PartialWriteError naming the documents already replaced.
    void writeAll(const std::vector<std::pair<std::string, ContentWriter>>& documents);

    // Moves an unreadable document's file aside under a name that keeps its bytes
    // (employees.json.json.unreadable-20250314-093000) and gives that name. When the file cannot be
    // moved, gives nothing and the document is blocked: writing it is refused from then on, so
    // that it is never overwritten.
    std::optional<std::string> setAside(std::string_view name, std::int64_t nowMicros);
    // Copies a document's file beside it under the same kind of name, for a document whose records
    // load but that holds more than gets written back. Gives nothing when the copy fails.
    std::optional<std::string> keepCopy(std::string_view name, std::int64_t nowMicros);
    void block(std::string_view name);
    // Removes a document's file (a document that a failed change had created). Never fails.
    void remove(std::string_view name);
    bool isBlocked(std::string_view name) const;

    // Takes the exclusive lock that a process holds while it may write this folder, waiting up to
    // `wait` for another holder to finish. False when the folder stays locked.
    bool lock(std::chrono::milliseconds wait);
    bool isLocked() const { return m_lock != nullptr; }

    // Puts the folder back to whole changes after a process was killed while writing: a change
    // whose commit record is there was complete and is finished (its remaining renames done);
    // temporary files without a record belong to a change that never completed and are removed,
    // and their documents (employees.json, ...) are given so that a notice can say the change was
    // undone. Stale temporary files of the restore-undo folder go too. Only the lock holder may do
    // this: another writer's files are not stale. Never fails.
    std::vector<std::string> recoverInterruptedWrites();
    // True when a commit record is waiting for a writer to finish its change.
    bool hasCommitRecord();
    // Throws UserError when the folder cannot be read and written (not a folder, no access).
    void checkAccessible();
    // Throws UserError when the folder cannot be read.
    void checkReadable();

    FileSystem& fileSystem() { return m_fs; }
    // The largest document, kMaxDocumentBytes unless lowered (tests reach it without writing 64 MB).
    std::size_t sizeLimit() const { return m_sizeLimit; }
    void setSizeLimit(std::size_t bytes) { m_sizeLimit = bytes; }

private:
    std::string m_appId;
    std::optional<std::string> m_given;
    std::optional<std::string> m_resolved;
    FileSystem& m_fs;
    std::vector<std::string> m_blocked;
    std::unique_ptr<FileLock> m_lock;
    std::size_t m_sizeLimit = kMaxDocumentBytes;

    static void checkName(std::string_view name);
    void checkWritable(std::string_view name);
    // The commit record of an all-or-nothing write: <app id>.commit beside the documents.
    std::string commitRecordPath();
    // A free name beside the document's file for its kept bytes.
    std::string keptName(const std::string& file, std::int64_t nowMicros);
    // The file of a document to read, or nothing when the folder cannot be named or made (the
    // document then reads as absent). Throws for an invalid name.
    std::optional<std::string> readablePath(std::string_view name);
    // The content, stopped with StateError("document too large") once it passes the size limit.
    ContentWriter limited(const ContentWriter& content) const;
};

} // namespace tallivant

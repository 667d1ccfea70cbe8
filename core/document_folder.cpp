/*
 * Keeps named JSON documents as files in one data folder and replaces them so that a crash leaves
 * whole changes behind. Names are checked before they become paths, and path() settles and creates
 * the folder on first use. Reads sort a document into absent, ok or unreadable; writes go through
 * a size limit and a temporary file, and a change to several documents is also covered by a commit
 * record. The lock holder calls recoverInterruptedWrites to finish or undo what a killed process
 * left. A document that could not be moved aside is remembered in m_blocked, which the writing
 * methods consult first.
 */
#include "document_folder.h"

#include "date.h"
#include "errors.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <thread>

namespace tallivant {

DocumentFolder::DocumentFolder(std::string appId, std::optional<std::string> folder, FileSystem& fs)
    : m_appId(std::move(appId))
    , m_given(std::move(folder))
    , m_fs(fs) {
    // The app id becomes part of the lock file, the commit record and the default folder, so it
    // obeys the same rules as a document name. The folder itself is not touched until path() is
    // called.
    checkName(m_appId);
}

bool DocumentFolder::isValidName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    // The first character must be a lowercase letter or a digit, so a name cannot start with a dot
    // or a dash. No slash is accepted at any position, which keeps a document directly inside the
    // folder.
    auto allowedFirst = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (!allowedFirst(name[0])) return false;
    for (char c : name.substr(1))
        if (!allowedFirst(c) && c != '.' && c != '_' && c != '-') return false;
    return name.find("..") == std::string_view::npos;
}

void DocumentFolder::checkName(std::string_view name) {
    if (!isValidName(name)) throw std::invalid_argument("Invalid argument (name): \"" + std::string(name) + "\"");
}

const std::string& DocumentFolder::path() {
    if (!m_resolved) {
        std::string folder;
        if (m_given) {
            folder = *m_given;
            // Trailing slashes go, as paths are built by adding "/" and a name: "/data//" becomes
            // "/data". The size check leaves a lone "/" as it is.
            while (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
        } else {
            auto base = appSupportDirectory();
            if (!base) throw StateError("Unable to get application support directory");
            folder = *base + "/" + m_appId;
        }
        // m_resolved is set only after the folder could be created, so a failure here is not
        // remembered and the next call tries again.
        m_fs.createFolders(folder);
        m_resolved = std::move(folder);
    }
    return *m_resolved;
}

std::string DocumentFolder::filePath(std::string_view name) {
    checkName(name);
    return path() + "/" + std::string(name) + ".json";
}

// m_lock is left out and starts empty, so isLocked() is false on the copy. The blocked names are
// copied as they stand now; a name blocked later through one handle is not seen by the other.
DocumentFolder::DocumentFolder(const DocumentFolder& other)
    : m_appId(other.m_appId)
    , m_given(other.m_given)
    , m_resolved(other.m_resolved)
    , m_fs(other.m_fs)
    , m_blocked(other.m_blocked)
    , m_sizeLimit(other.m_sizeLimit) {}

DocumentFolder::~DocumentFolder() = default;

namespace {

// Why a document that exists cannot be read.
std::string problemOf(ReadStatus status) {
    switch (status) {
    case ReadStatus::tooLarge:
        return uiText("over the size limit for documents");
    case ReadStatus::notAFile:
        return uiText("not a regular file");
    // Both callers deal with ok and missing before they ask, so this is left with reads that
    // failed.
    default:
        return uiText("it cannot be read");
    }
}

} // namespace

std::optional<std::string> DocumentFolder::readablePath(std::string_view name) {
    // This stands outside the try block on purpose: an invalid name is the caller's mistake and
    // throws, while a folder that cannot be used only makes the document absent.
    checkName(name);
    try {
        return filePath(name);
    } catch (const std::exception&) {
        return std::nullopt; // no usable folder: the document is simply absent
    }
}

DocumentFolder::Document DocumentFolder::read(std::string_view name) {
    // A new Document starts as absent, so the early returns below report exactly that.
    Document doc;
    const std::optional<std::string> file = readablePath(name);
    if (!file) return doc;
    ReadResult r = m_fs.read(*file, m_sizeLimit);
    if (r.status == ReadStatus::missing) return doc;
    if (r.status == ReadStatus::ok) {
        if (r.bytes.empty()) return doc; // an empty file holds nothing to lose
        if (isValidUtf8(r.bytes)) {
            doc.state = Document::State::ok;
            doc.text = std::move(r.bytes);
            return doc;
        }
        doc.problem = uiText("not UTF-8 text");
    } else {
        doc.problem = problemOf(r.status);
    }
    doc.state = Document::State::unreadable;
    return doc;
}

DocumentFolder::Document DocumentFolder::readPieces(std::string_view name, const FileSystem::PieceCallback& onPiece) {
    Document doc;
    const std::optional<std::string> file = readablePath(name);
    if (!file) return doc;
    // Remembers whether a piece with content arrived. Without it an empty file would count as ok
    // here but as absent in read().
    bool any = false;
    const ReadStatus status = m_fs.readPieces(*file, m_sizeLimit, [&](std::string_view piece, std::size_t size) {
        any = any || !piece.empty();
        onPiece(piece, size);
    });
    if (status == ReadStatus::missing || (status == ReadStatus::ok && !any)) return doc;
    if (status == ReadStatus::ok) {
        doc.state = Document::State::ok;
        return doc;
    }
    doc.state = Document::State::unreadable;
    doc.problem = problemOf(status);
    return doc;
}

std::optional<std::string> DocumentFolder::readText(std::string_view name) {
    Document doc = read(name);
    // Absent and unreadable both become nothing here; a caller that must tell them apart, for
    // instance before overwriting, needs read().
    if (doc.state != Document::State::ok) return std::nullopt;
    return std::move(doc.text);
}

std::optional<Json> DocumentFolder::readJson(std::string_view name) {
    auto text = readText(name);
    if (!text || text->empty()) return std::nullopt;
    return parseJson(*text);
}

void DocumentFolder::checkWritable(std::string_view name) {
    checkName(name);
    if (isBlocked(name))
        throw UserError("The file {file} in the data folder could not be read or moved aside, so it is not "
                        "overwritten. Move it out of the data folder, then try again.",
                        {{"file", std::string(name) + ".json"}});
}

ContentWriter DocumentFolder::limited(const ContentWriter& content) const {
    // The returned writer holds a reference to content, so it must run while that object is still
    // alive; the callers here use it within the same full expression. The count starts at zero on
    // each run. A document of exactly m_sizeLimit bytes passes, and the piece that would exceed
    // the limit is not handed on.
    return [this, &content](const auto& emit) {
        std::size_t total = 0;
        content([&](std::string_view piece) {
            total += piece.size();
            if (total > m_sizeLimit) throw StateError("document too large");
            emit(piece);
        });
    };
}

void DocumentFolder::writeText(std::string_view name, std::string_view text) {
    writeDocument(name, [&](const auto& emit) { emit(text); });
}

void DocumentFolder::writeDocument(std::string_view name, const ContentWriter& content) {
    // The check for a blocked name comes before the file is touched, so a document that could not
    // be moved aside keeps its bytes.
    checkWritable(name);
    replaceFile(m_fs, filePath(name), limited(content));
}

namespace {

// The content, with the number of bytes it came to.
ContentWriter counted(const ContentWriter& content, std::uint64_t& bytes) {
    // Adds to bytes without resetting it, so the caller supplies a zero. Wrapped around limited(),
    // it counts only pieces that passed the limit.
    return [&content, &bytes](const auto& emit) {
        content([&](std::string_view piece) {
            bytes += piece.size();
            emit(piece);
        });
    };
}

// The documents a commit record names with the size of each temporary file; nothing when the
// record is not whole (a record torn by a crash was never followed by a rename) or names anything
// but documents of this folder.
std::optional<std::vector<std::pair<std::string, std::uint64_t>>> commitEntries(std::string_view text) {
    // A whole record looks like {"commit":[["employees.json",120],["shifts.json",48]]}. One
    // malformed entry rejects the entire record, since finishing just the readable part would mix
    // old and new documents.
    std::optional<Json> json = parseJson(text);
    const Json* list = json ? json->member("commit") : nullptr;
    if (!list || !list->isArray()) return std::nullopt;
    std::vector<std::pair<std::string, std::uint64_t>> entries;
    for (const Json& entry : list->array()) {
        if (!entry.isArray() || entry.array().size() != 2) return std::nullopt;
        const auto* name = std::get_if<std::string>(&entry.array()[0].data);
        const auto* size = std::get_if<std::int64_t>(&entry.array()[1].data);
        if (!name || !size || *size < 0 || !DocumentFolder::isValidName(*name)) return std::nullopt;
        entries.emplace_back(*name, static_cast<std::uint64_t>(*size));
    }
    return entries;
}

} // namespace

std::string DocumentFolder::commitRecordPath() {
    // A document's file ends in .json, so no document name can collide with this one.
    return path() + "/" + m_appId + ".commit";
}

void DocumentFolder::writeAll(const std::vector<std::pair<std::string, ContentWriter>>& documents) {
    // A single document needs no commit record: its one rename already switches from old to new in
    // a single step.
    if (documents.size() == 1) return writeDocument(documents[0].first, documents[0].second);
    // All names are checked before the first temporary file is written, so one blocked document
    // refuses the whole change.
    for (const auto& document : documents)
        checkWritable(document.first);
    std::vector<std::string> files;
    for (const auto& document : documents)
        files.push_back(filePath(document.first));
    auto removeTemporaries = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            m_fs.remove(files[i] + ".tmp");
    };

    std::vector<std::uint64_t> sizes(documents.size(), 0);
    // Declared outside the try block so that the handler knows how many temporary files were
    // completed.
    std::size_t written = 0;
    try {
        for (; written < documents.size(); ++written)
            writeFlushedFile(m_fs, files[written] + ".tmp",
                             counted(limited(documents[written].second), sizes[written]));
    } catch (...) {
        removeTemporaries(0, written);
        throw;
    }

    // From the moment the record is on the disk the change counts as made: a process killed during
    // the renames has them finished by the next one, so the documents never mix old and new.
    std::string record = "{\"commit\":[";
    // The sizes let recovery recognize the temporary files of this change; the entries follow the
    // order of documents.
    for (std::size_t i = 0; i < documents.size(); ++i) {
        record += i == 0 ? "[" : ",[";
        appendJsonString(record, documents[i].first);
        record += "," + std::to_string(sizes[i]) + "]";
    }
    record += "]}";
    const std::string recordFile = commitRecordPath();
    try {
        writeFlushedFile(m_fs, recordFile, record);
        // The record's folder entry must be durable before the first rename. Otherwise a crash
        // could leave some documents renamed and no record to finish the others.
        m_fs.syncFolder(path());
    } catch (...) {
        // The record goes first. If the process died with the record present and only some
        // temporary files removed, recovery would rename the remaining ones and leave half a
        // change.
        m_fs.remove(recordFile);
        removeTemporaries(0, files.size());
        throw;
    }

    // This has to be asked before the renames, as afterwards a new document can no longer be told
    // from a replaced one.
    std::vector<bool> existed;
    for (const std::string& file : files)
        existed.push_back(m_fs.exists(file));
    std::vector<PartialWriteError::Replaced> replaced;
    for (std::size_t i = 0; i < files.size(); ++i) {
        try {
            m_fs.rename(files[i] + ".tmp", files[i]);
        } catch (const std::exception& e) {
            // The process lives on and puts the replaced documents back itself; a record left
            // here would finish the change at the next start instead.
            removeTemporaries(i, files.size());
            m_fs.remove(recordFile);
            throw PartialWriteError(e.what(), std::move(replaced));
        }
        // Added only after its rename succeeded, so PartialWriteError names exactly the documents
        // that now hold new content.
        replaced.push_back({documents[i].first, existed[i]});
    }
    // The record goes only once the renames are durable; a record outliving them is harmless, as
    // its temporary files are gone.
    try {
        m_fs.syncFolder(path());
    } catch (...) {
        m_fs.remove(recordFile);
        throw;
    }
    m_fs.remove(recordFile);
}

bool DocumentFolder::hasCommitRecord() {
    try {
        return m_fs.exists(commitRecordPath());
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<std::string> DocumentFolder::setAside(std::string_view name, std::int64_t nowMicros) {
    std::string file;
    try {
        file = filePath(name);
        const std::string target = keptName(file, nowMicros);
        m_fs.rename(file, target);
        m_fs.syncFolder(path());
        return target;
    } catch (const std::exception&) {
        // An exception from any step above ends here, including a failed folder flush, and the
        // name is then refused by checkWritable.
        block(name);
        return std::nullopt;
    }
}

std::string DocumentFolder::keptName(const std::string& file, std::int64_t nowMicros) {
    const std::string stamp = timestampText(nowMicros);
    std::string target = file + ".unreadable-" + stamp;
    // The stamp is exact only to the second, so a second file kept within that second gets "-2",
    // the next "-3". These names do not end in .json.tmp, so recovery leaves them alone.
    for (int n = 2; m_fs.exists(target); ++n)
        target = file + ".unreadable-" + stamp + "-" + std::to_string(n);
    return target;
}

std::optional<std::string> DocumentFolder::keepCopy(std::string_view name, std::int64_t nowMicros) {
    try {
        const std::string file = filePath(name);
        ReadResult r = m_fs.read(file, m_sizeLimit);
        // Unlike setAside, a failure here does not block the document: its file stays in place and
        // can still be written.
        if (r.status != ReadStatus::ok) return std::nullopt;
        const std::string target = keptName(file, nowMicros);
        replaceFile(m_fs, target, r.bytes);
        return target;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void DocumentFolder::remove(std::string_view name) {
    try {
        m_fs.remove(filePath(name));
    } catch (const std::exception&) {
    }
}

void DocumentFolder::block(std::string_view name) {
    // Each name is held once. The list lives in memory only, and nothing in this class takes a
    // name out again.
    if (!isBlocked(name)) m_blocked.emplace_back(name);
}

bool DocumentFolder::isBlocked(std::string_view name) const {
    return std::find(m_blocked.begin(), m_blocked.end(), name) != m_blocked.end();
}

bool DocumentFolder::lock(std::chrono::milliseconds wait) {
    // A handle that already holds the lock succeeds at once and does not try to take it a second
    // time.
    if (m_lock) return true;
    const std::string file = path() + "/" + m_appId + ".lock";
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        m_lock = m_fs.tryLock(file);
        if (m_lock) return true;
        // The deadline is checked after the attempt, so a wait of zero still tries once. With a
        // wait of 50 ms the attempts fall at roughly 0, 20, 40 and 60 ms. The steady clock keeps a
        // change of the system time from altering the wait.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::vector<std::string> DocumentFolder::recoverInterruptedWrites() {
    // Housekeeping only: a folder that cannot be used must not stop the documents from loading
    // (they then count as absent); writing is where that problem gets reported.
    std::string folder;
    try {
        folder = path();
    } catch (const std::exception&) {
        return {};
    }
    constexpr std::string_view kSuffix = ".json.tmp";
    std::vector<std::string> keep; // temporary files of a change that could not be finished yet

    const std::string recordFile = commitRecordPath();
    ReadResult record = m_fs.read(recordFile, 1 << 20);
    if (record.status == ReadStatus::ok) {
        // Stays true for a record that does not parse: it yields no entries, is removed, and its
        // temporary files are undone by the listing below.
        bool finished = true;
        const auto entries = commitEntries(record.bytes);
        for (const auto& [name, size] : entries ? *entries : std::vector<std::pair<std::string, std::uint64_t>>{}) {
            const std::string file = folder + "/" + name + ".json";
            // A temporary file that is gone was renamed already; one of another size is not this
            // change's (a later write of the document that was cut short) and is never renamed.
            std::uint64_t found = 0;
            const ReadStatus status = m_fs.readPieces(
                file + ".tmp", m_sizeLimit, [&](std::string_view piece, std::size_t) { found += piece.size(); });
            // If the record says 120 bytes and the file has 75, it is not renamed here; the
            // listing below removes it and reports its document as undone. Skipping does not clear
            // finished, as a later run could do no more.
            if (status != ReadStatus::ok || found != size) continue;
            try {
                m_fs.rename(file + ".tmp", file);
            } catch (const std::exception&) {
                // The record and this temporary file both stay, so that the next recovery can try
                // the rename again.
                finished = false;
                keep.push_back(name + ".json.tmp");
            }
        }
        try {
            // The renames are flushed before the record is removed. If the flush throws, the
            // record survives, and running through it again is harmless because renamed files have
            // no temporary file left.
            m_fs.syncFolder(folder);
            if (finished) {
                m_fs.remove(recordFile);
                m_fs.syncFolder(folder);
            }
        } catch (const std::exception&) {
        }
    } else if (record.status != ReadStatus::missing) {
        m_fs.remove(recordFile);
    }

    std::vector<std::string> undone;
    for (const std::string& entry : m_fs.listFolder(folder)) {
        // Files in keep still belong to a recorded change and must survive this pass. For the
        // others, "employees.json.json.tmp" gives the document name "employees.json".
        if (!entry.ends_with(kSuffix) || std::find(keep.begin(), keep.end(), entry) != keep.end()) continue;
        const std::string name = entry.substr(0, entry.size() - kSuffix.size());
        // A file whose name could not be a document of this folder is left alone, even with the
        // matching suffix.
        if (!isValidName(name)) continue;
        m_fs.remove(folder + "/" + entry);
        undone.push_back(name);
    }
    // A restore killed while keeping the replaced data leaves a partial copy there.
    const std::string undoFolder = folder + "/" + kRestoreUndoFolder;
    // These leftovers are not added to undone, since they are partial copies and not changes to a
    // document.
    for (const std::string& entry : m_fs.listFolder(undoFolder))
        if (entry.ends_with(kSuffix)) m_fs.remove(undoFolder + "/" + entry);
    // Sorting makes the result independent of the order in which the folder is listed.
    std::sort(undone.begin(), undone.end());
    return undone;
}

void DocumentFolder::checkReadable() {
    std::string folder;
    try {
        // path() also creates a folder that does not exist yet, so the check below has one to look
        // at. Its errors are turned into a UserError that carries the cause.
        folder = path();
    } catch (const std::exception& e) {
        throw UserError("The data folder cannot be used: {problem}", {{"problem", e.what()}});
    }
    if (auto problem = m_fs.checkReadable(folder))
        throw UserError("The data folder {folder} cannot be read: {problem}",
                        {{"folder", folder}, {"problem", *problem}});
}

void DocumentFolder::checkAccessible() {
    std::string folder;
    try {
        folder = path();
    } catch (const std::exception& e) {
        throw UserError("The data folder cannot be used: {problem}", {{"problem", e.what()}});
    }
    // Same course as checkReadable, but checkFolder stands in for the read-only check, for callers
    // that are going to write.
    if (auto problem = m_fs.checkFolder(folder))
        throw UserError("The data folder {folder} cannot be used: {problem}",
                        {{"folder", folder}, {"problem", *problem}});
}

} // namespace tallivant

/*
 * Puts content on disk so that a path is taken over only by a completely written file, and builds
 * the simpler reads on read(). Both replaceFile overloads end in the same path: writeFlushedFile
 * fills a temporary file, a rename moves it into place, then the folder is flushed. That order
 * matters, because renaming before the flush could leave a cut-off file under the final name after
 * a power cut.
 */
#include "file_system.h"

#include "errors.h"

namespace tallivant {

std::optional<std::string> FileSystem::readFile(const std::string& path, std::size_t maxBytes) {
    ReadResult r = read(path, maxBytes);
    if (r.status != ReadStatus::ok) return std::nullopt;
    return std::move(r.bytes);
}

ReadStatus FileSystem::readPieces(const std::string& path, std::size_t maxBytes, const PieceCallback& onPiece) {
    ReadResult r = read(path, maxBytes);
    // An empty file gives ok without any call to onPiece.
    if (r.status == ReadStatus::ok && !r.bytes.empty()) onPiece(r.bytes, r.bytes.size());
    return r.status;
}

void writeFlushedFile(FileSystem& fs, const std::string& path, const ContentWriter& content) {
    try {
        auto out = fs.create(path);
        content([&](std::string_view bytes) {
            std::size_t written = 0;
            while (written < bytes.size()) {
                std::size_t n = out->write(bytes.data() + written, bytes.size() - written);
                // Zero progress has to throw, or the loop would never end.
                if (n == 0) throw WriteError("Cannot write " + path + ": nothing was written");
                written += n;
            }
        });
        out->sync();
        // Closed inside the try, so that a failing close also removes the file.
        out->close();
    } catch (...) {
        fs.remove(path);
        throw;
    }
}

void writeFlushedFile(FileSystem& fs, const std::string& path, std::string_view bytes) {
    writeFlushedFile(fs, path, [&](const auto& emit) { emit(bytes); });
}

std::string parentFolder(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // "/a" gives "/", "a/b" gives "a".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void replaceFile(FileSystem& fs, const std::string& path, std::string_view bytes) {
    replaceFile(fs, path, [&](const auto& emit) { emit(bytes); });
}

void replaceFile(FileSystem& fs, const std::string& path, const ContentWriter& content) {
    const std::string temporary = path + ".tmp";
    writeFlushedFile(fs, temporary, content);
    try {
        fs.rename(temporary, path);
    } catch (...) {
        fs.remove(temporary);
        throw;
    }
    // The new content is complete in place; flushing the folder makes the rename itself survive a
    // power cut. A failure here is still reported.
    fs.syncFolder(parentFolder(path));
}

} // namespace tallivant

/*
 * Implements the FileSystem interface on a map of file contents and a set of folder names. Folder
 * syncs, folder and readability checks and locks do no work and report success, so what a caller
 * can see fail is a read or rename of a missing file, or a read over its size limit.
 */
#pragma once

#include "core/file_system.h"

#include <map>
#include <set>
#include <string>

namespace tallivant::fuzz {

// Files and folders in memory, so a fuzz target can save and restore thousands of times a second
// without touching the disk.
class MemoryFileSystem : public FileSystem {
public:
    std::unique_ptr<WritableFile> create(const std::string& path) override;
    void rename(const std::string& from, const std::string& to) override;
    void syncFolder(const std::string&) override {}
    void remove(const std::string& path) noexcept override { m_files.erase(path); }
    void createFolders(const std::string& folder) override { m_folders.insert(folder); }
    ReadResult read(const std::string& path, std::size_t maxBytes) override;
    bool exists(const std::string& path) override { return m_files.count(path) || m_folders.count(path); }
    std::vector<std::string> listFolder(const std::string& folder) override;
    std::optional<std::string> checkFolder(const std::string&) override { return std::nullopt; }
    std::optional<std::string> checkReadable(const std::string&) override { return std::nullopt; }
    // No lock is remembered: a second call for the same path succeeds too.
    std::unique_ptr<FileLock> tryLock(const std::string&) override { return std::make_unique<FileLock>(); }

private:
    // Ordered by path, so listFolder gives the same order on every run.
    std::map<std::string, std::string> m_files;
    std::set<std::string> m_folders;
};

} // namespace tallivant::fuzz

/*
 * Keeps file contents in a map from path to bytes. A created file is an entry that its writer
 * appends to directly, so a read sees each write at once, before any sync or close. Listings are
 * worked out from the file paths alone.
 */
#include "memory_file_system.h"

#include "core/errors.h"

namespace tallivant::fuzz {

namespace {

class MemoryFile : public WritableFile {
public:
    explicit MemoryFile(std::string& bytes)
        : m_bytes(bytes) {}
    std::size_t write(const char* data, std::size_t size) override {
        m_bytes.append(data, size);
        return size;
    }
    void sync() override {}
    void close() override {}

private:
    std::string& m_bytes;
};

} // namespace

std::unique_ptr<WritableFile> MemoryFileSystem::create(const std::string& path) {
    // Map entries stay in place, so the writer's reference holds while other files are added, but
    // not once this path is removed or renamed.
    std::string& bytes = m_files[path];
    bytes.clear();
    return std::make_unique<MemoryFile>(bytes);
}

void MemoryFileSystem::rename(const std::string& from, const std::string& to) {
    auto found = m_files.find(from);
    if (found == m_files.end()) throw WriteError("Cannot rename " + from + ": no such file");
    // The bytes are moved out and the source erased before the target is set, so renaming a file
    // to itself keeps its contents.
    std::string bytes = std::move(found->second);
    m_files.erase(found);
    m_files[to] = std::move(bytes);
}

ReadResult MemoryFileSystem::read(const std::string& path, std::size_t maxBytes) {
    auto found = m_files.find(path);
    if (found == m_files.end()) return {ReadStatus::missing, {}};
    if (found->second.size() > maxBytes) return {ReadStatus::tooLarge, {}};
    return {ReadStatus::ok, found->second};
}

std::vector<std::string> MemoryFileSystem::listFolder(const std::string& folder) {
    std::vector<std::string> names;
    // With the slash, "/data" lists "/data/a" as "a" but not "/database/x"; "/data/b/c" is left
    // out as lying deeper.
    const std::string prefix = folder + "/";
    for (const auto& [path, bytes] : m_files)
        if (path.starts_with(prefix) && path.find('/', prefix.size()) == std::string::npos)
            names.push_back(path.substr(prefix.size()));
    return names;
}

} // namespace tallivant::fuzz

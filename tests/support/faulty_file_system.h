#pragma once

#include "core/file_system.h"

#include <array>
#include <cstddef>
#include <string>

namespace tallivant::test {

// Wraps a real file system and breaks it on demand: any one step of replacing a file fails, writes
// come back short, or a file stops taking bytes after a given count. Faults apply only to paths
// that contain the target text (all paths when it is empty); everything else passes through.
class FaultyFileSystem : public FileSystem {
public:
    enum class Step { create, write, sync, close, rename, syncFolder };
    static constexpr std::size_t kSteps = 6;

    explicit FaultyFileSystem(FileSystem& inner = nativeFileSystem())
        : m_inner(inner) {}

    // Only paths containing `fragment` are faulted and counted.
    void setTarget(std::string fragment) { m_target = std::move(fragment); }
    // The nth call (1-based, counted from now) of `step` throws WriteError.
    void failAt(Step step, int nth = 1);
    // Every write takes at most this many bytes.
    void limitWriteSize(std::size_t bytes) { m_writeLimit = bytes; }
    // Once a file holds `bytes` bytes, its next write fails: throws WriteError, or reports that it
    // wrote nothing.
    void failAfterBytes(std::size_t bytes, bool throwError = true);
    // The nth call (1-based, counted from now) of `step` is where the process dies: it throws, and
    // from then on every call that would change the disk does nothing (removes) or throws
    // (everything else), as if nothing ran after the kill.
    void crashAt(Step step, int nth = 1);
    bool crashed() const { return m_crashed; }
    // Clears every fault and every count (the target stays), and brings a crashed one back.
    void reset();

    int calls(Step step) const { return m_calls[static_cast<std::size_t>(step)]; }
    // How many faults were actually raised.
    int faultsRaised() const { return m_faults; }

    std::unique_ptr<WritableFile> create(const std::string& path) override;
    void rename(const std::string& from, const std::string& to) override;
    void syncFolder(const std::string& folder) override;
    void remove(const std::string& path) noexcept override {
        if (!m_crashed) m_inner.remove(path);
    }
    void createFolders(const std::string& folder) override {
        if (m_crashed) raise("Crashed before creating", folder);
        m_inner.createFolders(folder);
    }
    ReadResult read(const std::string& path, std::size_t maxBytes) override { return m_inner.read(path, maxBytes); }
    bool exists(const std::string& path) override { return m_inner.exists(path); }
    std::vector<std::string> listFolder(const std::string& folder) override { return m_inner.listFolder(folder); }
    std::optional<std::string> checkFolder(const std::string& folder) override { return m_inner.checkFolder(folder); }
    std::optional<std::string> checkReadable(const std::string& folder) override {
        return m_inner.checkReadable(folder);
    }
    std::unique_ptr<FileLock> tryLock(const std::string& path) override { return m_inner.tryLock(path); }

private:
    class File;

    FileSystem& m_inner;
    std::string m_target;
    std::array<int, kSteps> m_calls{};
    std::array<int, kSteps> m_failAt{};
    std::size_t m_writeLimit = 0;
    std::size_t m_byteBudget = 0;
    bool m_hasByteBudget = false;
    bool m_budgetThrows = true;
    int m_faults = 0;
    bool m_crashOnFault = false;
    bool m_crashed = false;

    bool targeted(const std::string& path) const;
    // Counts the call and throws when this is the call chosen to fail.
    void step(Step s, const std::string& path);
    [[noreturn]] void raise(const char* what, const std::string& path);
};

} // namespace tallivant::test

/*
 * Injects failures into file replacement by standing between the caller and an inner file system.
 * Calls on targeted paths pass through step(), which counts them per step kind and throws at the
 * chosen count; create() wraps targeted files in File so that their writes, syncs and closes
 * report to the same counters. A crash is a latched flag, checked before the inner call except in
 * close(), and it holds until reset().
 */
#include "faulty_file_system.h"

#include "core/errors.h"

#include <algorithm>

namespace tallivant::test {

class FaultyFileSystem::File : public WritableFile {
public:
    File(FaultyFileSystem& fs, std::unique_ptr<WritableFile> inner, std::string path)
        : m_fs(fs)
        , m_inner(std::move(inner))
        , m_path(std::move(path)) {}

    std::size_t write(const char* data, std::size_t size) override {
        if (m_fs.m_crashed) m_fs.raise("Crashed before writing", m_path);
        if (!m_fs.targeted(m_path)) return m_inner->write(data, size);
        m_fs.step(Step::write, m_path);
        std::size_t allowed = size;
        if (m_fs.m_writeLimit > 0) allowed = std::min(allowed, m_fs.m_writeLimit);
        if (m_fs.m_hasByteBudget) {
            // The budget is per file, as m_written lives in File. With a budget of 10 and 8 bytes
            // written, a 5-byte write passes 2 on; the next one fails here.
            if (m_written >= m_fs.m_byteBudget) {
                if (m_fs.m_budgetThrows) m_fs.raise("Cannot write", m_path);
                // raise() is not called on this path, so the fault is counted by hand.
                ++m_fs.m_faults;
                return 0;
            }
            allowed = std::min(allowed, m_fs.m_byteBudget - m_written);
        }
        std::size_t n = m_inner->write(data, allowed);
        m_written += n;
        return n;
    }
    void sync() override {
        if (m_fs.m_crashed) m_fs.raise("Crashed before flushing", m_path);
        if (m_fs.targeted(m_path)) m_fs.step(Step::sync, m_path);
        m_inner->sync();
    }
    void close() override {
        // A failing close still releases the descriptor, as the OS call does.
        m_inner->close();
        if (m_fs.m_crashed) m_fs.raise("Crashed before closing", m_path);
        if (m_fs.targeted(m_path)) m_fs.step(Step::close, m_path);
    }

private:
    FaultyFileSystem& m_fs;
    std::unique_ptr<WritableFile> m_inner;
    std::string m_path;
    std::size_t m_written = 0;
};

void FaultyFileSystem::failAt(Step s, int nth) {
    const auto i = static_cast<std::size_t>(s);
    // Relative to the calls already made: after 3 writes, nth = 2 stores 5. A stored 0 never
    // matches, since step() increments before it compares.
    m_failAt[i] = m_calls[i] + nth;
}

void FaultyFileSystem::crashAt(Step s, int nth) {
    failAt(s, nth);
    // Applies to every raise(), so a spent byte budget that throws also counts as the crash.
    m_crashOnFault = true;
}

void FaultyFileSystem::failAfterBytes(std::size_t bytes, bool throwError) {
    m_hasByteBudget = true;
    m_byteBudget = bytes;
    m_budgetThrows = throwError;
}

void FaultyFileSystem::reset() {
    m_calls = {};
    m_failAt = {};
    m_writeLimit = 0;
    m_hasByteBudget = false;
    m_budgetThrows = true;
    m_faults = 0;
    m_crashOnFault = false;
    m_crashed = false;
}

bool FaultyFileSystem::targeted(const std::string& path) const {
    return m_target.empty() || path.find(m_target) != std::string::npos;
}

void FaultyFileSystem::step(Step s, const std::string& path) {
    const auto i = static_cast<std::size_t>(s);
    ++m_calls[i];
    if (m_failAt[i] == m_calls[i]) raise("Injected failure at", path);
}

void FaultyFileSystem::raise(const char* what, const std::string& path) {
    ++m_faults;
    if (m_crashOnFault) m_crashed = true;
    throw WriteError(std::string(what) + " " + path);
}

std::unique_ptr<WritableFile> FaultyFileSystem::create(const std::string& path) {
    if (m_crashed) raise("Crashed before creating", path);
    if (!targeted(path)) return m_inner.create(path);
    // Throws before the inner create, so an injected failure leaves the disk untouched.
    step(Step::create, path);
    return std::make_unique<File>(*this, m_inner.create(path), path);
}

void FaultyFileSystem::rename(const std::string& from, const std::string& to) {
    if (m_crashed) raise("Crashed before replacing", to);
    // Matched against the new name, not the old one.
    if (targeted(to)) step(Step::rename, to);
    m_inner.rename(from, to);
}

void FaultyFileSystem::syncFolder(const std::string& folder) {
    if (m_crashed) raise("Crashed before flushing", folder);
    // The folder's path does not name the document; the target does not filter this step.
    step(Step::syncFolder, folder);
    m_inner.syncFolder(folder);
}

} // namespace tallivant::test

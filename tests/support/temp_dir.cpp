#include "temp_dir.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tallivant::test {

namespace {

// The program's paths are UTF-8; a plain std::string path would be taken in the system's code page
// on Windows.
std::filesystem::path nativePath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

} // namespace

TempDir::TempDir() {
    // create_directory() is false when the name is taken, so a clash just tries another name.
    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "tallivant-test-%016llx", static_cast<unsigned long long>(random()));
        if (std::filesystem::create_directory(base / name)) {
            const std::u8string created = (base / name).u8string();
            m_path.assign(created.begin(), created.end());
            return;
        }
    }
    throw std::runtime_error("Cannot create a temporary folder in " + base.string());
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(nativePath(m_path), ec);
}

std::string TempDir::read(const std::string& path) {
    std::ifstream in(nativePath(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void TempDir::write(const std::string& path, const std::string& bytes) {
    std::ofstream out(nativePath(path), std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool TempDir::exists(const std::string& path) {
    return std::filesystem::exists(nativePath(path));
}

} // namespace tallivant::test

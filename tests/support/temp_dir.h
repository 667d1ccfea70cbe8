#pragma once

#include <string>

namespace tallivant::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

    static std::string read(const std::string& path);
    static void write(const std::string& path, const std::string& bytes);
    static bool exists(const std::string& path);

private:
    std::string m_path;
};

} // namespace tallivant::test

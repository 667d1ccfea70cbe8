#include "app_folder.h"
#include "core/errors.h"
#include "core/file_system.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

// <windows.h> comes before the headers that build on it.
// clang-format off
#include <windows.h>
#include <shlobj.h>
// clang-format on

namespace tallivant {

namespace {

// The program's paths are UTF-8 and may use '/' (the core joins paths with it); Windows wants
// UTF-16 and takes either separator, but some calls (FindFirstFileExW patterns, paths longer
// than MAX_PATH) only understand '\', so every path is handed over with backslashes.
std::optional<std::wstring> widen(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int size = static_cast<int>(std::min<std::size_t>(utf8.size(), INT_MAX));
    if (static_cast<std::size_t>(size) != utf8.size()) return std::nullopt;
    int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0) return std::nullopt; // not valid UTF-8: no file can have that name
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

std::string narrow(const wchar_t* wide, std::size_t size) {
    if (size == 0) return {};
    const int length = static_cast<int>(size);
    int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

std::string narrow(const std::wstring& wide) {
    return narrow(wide.data(), wide.size());
}

// The system's text for an error code, in UTF-8 without the trailing line break.
std::string errorText(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer) text = narrow(buffer, length);
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) text = "error " + std::to_string(code);
    return text;
}

[[noreturn]] void fail(const std::string& what, const std::string& path, DWORD code) {
    throw WriteError(what + " " + path + ": " + errorText(code));
}

std::wstring widenOrFail(const std::string& what, const std::string& path) {
    auto wide = widen(path);
    if (!wide) fail(what, path, ERROR_NO_UNICODE_TRANSLATION);
    return *wide;
}

class Handle {
public:
    explicit Handle(HANDLE h)
        : m_h(h) {}
    ~Handle() {
        if (valid()) ::CloseHandle(m_h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
    HANDLE get() const { return m_h; }
    HANDLE release() {
        HANDLE h = m_h;
        m_h = INVALID_HANDLE_VALUE;
        return h;
    }

private:
    HANDLE m_h;
};

class WinFile : public WritableFile {
public:
    WinFile(HANDLE h, std::string path)
        : m_h(h)
        , m_path(std::move(path)) {}
    ~WinFile() override {
        if (m_h != INVALID_HANDLE_VALUE) ::CloseHandle(m_h);
    }
    std::size_t write(const char* data, std::size_t size) override {
        // WriteFile takes a 32-bit count; a short write is allowed by the interface.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(m_h, data, chunk, &written, nullptr)) fail("Cannot write", m_path, ::GetLastError());
        return written;
    }
    void sync() override {
        if (!::FlushFileBuffers(m_h)) fail("Cannot flush", m_path, ::GetLastError());
    }
    void close() override {
        HANDLE h = m_h;
        m_h = INVALID_HANDLE_VALUE;
        if (!::CloseHandle(h)) fail("Cannot close", m_path, ::GetLastError());
    }

private:
    HANDLE m_h;
    std::string m_path;
};

// LockFileEx locks belong to the handle: closing it releases the lock, also when the process dies.
class WinLock : public FileLock {
public:
    explicit WinLock(HANDLE h)
        : m_h(h) {}
    ~WinLock() override { ::CloseHandle(m_h); }

private:
    HANDLE m_h;
};

bool isMissing(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// Opens a folder itself (not a file in it) asking for the given rights, which checks them against
// the folder's access list the way creating or listing files will.
std::optional<std::string> checkFolderAccess(const std::string& folder, DWORD rights) {
    auto wide = widen(folder);
    if (!wide) return errorText(ERROR_NO_UNICODE_TRANSLATION);
    DWORD attributes = ::GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return errorText(::GetLastError());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::string("it is not a folder");
    Handle h(::CreateFileW(wide->c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) return errorText(::GetLastError());
    return std::nullopt;
}

class WinFileSystem : public FileSystem {
public:
    std::unique_ptr<WritableFile> create(const std::string& path) override {
        const std::wstring wide = widenOrFail("Cannot create", path);
        HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) fail("Cannot create", path, ::GetLastError());
        return std::make_unique<WinFile>(h, path);
    }
    void rename(const std::string& from, const std::string& to) override {
        const std::wstring source = widenOrFail("Cannot replace", from);
        const std::wstring target = widenOrFail("Cannot replace", to);
        // WRITE_THROUGH: the call returns only once the move is on the disk, which is what
        // flushing the folder does on POSIX.
        if (!::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            fail("Cannot replace", to, ::GetLastError());
    }
    void syncFolder(const std::string&) override {
        // Nothing to do: rename() moves with MOVEFILE_WRITE_THROUGH, and Windows offers no flush
        // of a folder's entries.
    }
    void remove(const std::string& path) noexcept override {
        if (auto wide = widen(path)) ::DeleteFileW(wide->c_str());
    }
    void createFolders(const std::string& folder) override {
        const std::wstring wide = widenOrFail("Cannot create folder", folder);
        // Skip what cannot be created: the drive ("C:") or the server and share of a network path.
        std::size_t pos = 0;
        if (wide.size() >= 2 && wide[0] == L'\\' && wide[1] == L'\\') {
            pos = wide.find(L'\\', 2);                                      // after the server
            if (pos != std::wstring::npos) pos = wide.find(L'\\', pos + 1); // after the share
        } else if (wide.size() >= 2 && wide[1] == L':') {
            pos = 2;
        }
        while (pos != std::wstring::npos) {
            pos = wide.find(L'\\', pos + 1);
            const std::wstring partial = wide.substr(0, pos);
            if (partial.empty() || partial.back() == L'\\') continue;
            if (!::CreateDirectoryW(partial.c_str(), nullptr)) {
                DWORD code = ::GetLastError();
                if (code != ERROR_ALREADY_EXISTS && code != ERROR_ACCESS_DENIED)
                    fail("Cannot create folder", narrow(partial), code);
                // Access denied is also what an existing folder one may not write into gives:
                // decide by what is there.
                DWORD attributes = ::GetFileAttributesW(partial.c_str());
                if (attributes == INVALID_FILE_ATTRIBUTES) fail("Cannot create folder", narrow(partial), code);
            }
        }
        DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) fail("Cannot create folder", folder, ::GetLastError());
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) fail("Cannot use folder", folder, ERROR_DIRECTORY);
    }
    ReadResult read(const std::string& path, std::size_t maxBytes) override {
        auto wide = widen(path);
        if (!wide) return ReadResult{ReadStatus::missing, {}}; // no file can have that name
        // A folder cannot be opened as a file; tell it apart from an unreadable file first.
        DWORD attributes = ::GetFileAttributesW(wide->c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return ReadResult{isMissing(::GetLastError()) ? ReadStatus::missing : ReadStatus::failed, {}};
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ReadResult{ReadStatus::notAFile, {}};
        Handle h(::CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.valid()) return ReadResult{isMissing(::GetLastError()) ? ReadStatus::missing : ReadStatus::failed, {}};
        // Device names (CON, NUL, COM1) and pipes open like files but a read may wait forever.
        if (::GetFileType(h.get()) != FILE_TYPE_DISK) return ReadResult{ReadStatus::notAFile, {}};
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(h.get(), &size) || size.QuadPart < 0) return ReadResult{ReadStatus::failed, {}};
        if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) return ReadResult{ReadStatus::tooLarge, {}};

        ReadResult result;
        std::string& out = result.bytes;
        // One spare byte so that reaching the end does not force a regrow and copy of the file.
        out.resize(static_cast<std::size_t>(size.QuadPart) + 1);
        std::size_t got = 0;
        for (;;) {
            if (got == out.size()) out.resize(out.size() + 4096); // the file may have grown
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(out.size() - got, 1u << 30));
            DWORD n = 0;
            if (!::ReadFile(h.get(), out.data() + got, chunk, &n, nullptr)) return ReadResult{ReadStatus::failed, {}};
            if (n == 0) break;
            got += n;
            if (got > maxBytes) return ReadResult{ReadStatus::tooLarge, {}};
        }
        out.resize(got);
        result.status = ReadStatus::ok;
        return result;
    }
    bool exists(const std::string& path) override {
        auto wide = widen(path);
        return wide && ::GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    std::vector<std::string> listFolder(const std::string& folder) override {
        std::vector<std::string> names;
        auto wide = widen(folder);
        if (!wide) return names;
        if (!wide->empty() && wide->back() != L'\\') *wide += L'\\';
        *wide += L'*';
        WIN32_FIND_DATAW entry;
        HANDLE find = ::FindFirstFileExW(wide->c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
        if (find == INVALID_HANDLE_VALUE) return names;
        do {
            const std::wstring name = entry.cFileName;
            if (name != L"." && name != L"..") names.push_back(narrow(name));
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
        return names;
    }
    std::optional<std::string> checkFolder(const std::string& folder) override {
        return checkFolderAccess(folder, FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_TRAVERSE);
    }
    std::optional<std::string> checkReadable(const std::string& folder) override {
        return checkFolderAccess(folder, FILE_LIST_DIRECTORY | FILE_TRAVERSE);
    }
    std::unique_ptr<FileLock> tryLock(const std::string& path) override {
        const std::wstring wide = widenOrFail("Cannot open the lock file", path);
        Handle h(::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.valid()) fail("Cannot open the lock file", path, ::GetLastError());
        OVERLAPPED whole{};
        if (::LockFileEx(h.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
            return std::make_unique<WinLock>(h.release());
        DWORD code = ::GetLastError();
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return nullptr;
        fail("Cannot lock", path, code);
    }
};

} // namespace

FileSystem& nativeFileSystem() {
    static WinFileSystem fs;
    return fs;
}

std::optional<std::string> appSupportDirectory() {
    PWSTR roaming = nullptr;
    HRESULT hr = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &roaming);
    std::optional<std::string> base;
    if (SUCCEEDED(hr) && roaming && roaming[0] != L'\0') base = narrow(std::wstring(roaming));
    ::CoTaskMemFree(roaming);
    if (!base || base->empty()) return std::nullopt;
    return *base + "\\" + std::string(kVendorFolder) + "\\" + std::string(kProductFolder);
}

} // namespace tallivant

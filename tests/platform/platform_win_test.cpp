// What only the Windows build has: the wide command line, the crash-safe replace and the folder lock
// between processes, the DPAPI secure store and the registry's theme value.
#include "core/file_system.h"
#include "core/secure_store.h"
#include "platform/command_line.h"
#include "platform/system_theme.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

// clang-format off
#include <windows.h>
#include <wincrypt.h>
#include <dpapi.h>
// clang-format on

namespace tallivant {
namespace {

using test::TempDir;

// ---- The command line -------------------------------------------------------------------------

TEST(CommandLineWin, ArgumentsBecomeUtf8OrNothing) {
    const std::wstring longAscii(40000, L'a');
    // A pair cut in half by the cap leaves an unpaired high surrogate.
    const std::wstring pairAtTheCap = std::wstring(kMaxArgumentUnits - 1, L'b') + L"\xD83D\xDE00";
    struct Case {
        const char* name;
        std::wstring wide;
        std::string utf8;
    };
    const Case cases[] = {
        {"empty", L"", ""},
        {"ascii", L"--data", "--data"},
        {"latin", L"Zo\x00EB", "Zo\xC3\xAB"},
        {"arabic", L"\x0645\x062D\x0645\x062F", "\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF"},
        {"pair", L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"lone high",
         L"a\xD83D"
         L"b",
         ""},
        {"lone low", L"a\xDE00", ""},
        {"cap", longAscii, std::string(kMaxArgumentUnits, 'a')},
        {"pair cut by the cap", pairAtTheCap, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(argumentToUtf8(c.wide), c.utf8) << c.name;
}

// ---- Replace and lock -------------------------------------------------------------------------

// A folder named with letters outside every ANSI code page, as a user "محمد" has for a profile.
std::string nonAsciiFolder(const TempDir& dir) {
    const std::string folder = dir.file("Zo\xC3\xAB \xD9\x85\xD8\xAD\xD9\x85\xD8\xAF");
    nativeFileSystem().createFolders(folder);
    return folder;
}

TEST(ReplaceWin, ReplacesWholeInAFolderWithNonAsciiLetters) {
    TempDir dir;
    FileSystem& fs = nativeFileSystem();
    const std::string folder = nonAsciiFolder(dir);
    const std::string path = folder + "/employees.json";
    replaceFile(fs, path, "first version, the longer one");
    replaceFile(fs, path, "second");
    EXPECT_EQ(fs.readFile(path, 1024), std::optional<std::string>("second"));
    EXPECT_EQ(fs.listFolder(folder), std::vector<std::string>{"employees.json"}); // no .tmp left behind
    // The wide API sees the same name, so Explorer and other programs find the file.
    EXPECT_TRUE(
        std::filesystem::exists(std::filesystem::path(L"\\\\?\\") / std::filesystem::path(dir.path()).make_preferred() /
                                L"Zo\x00EB \x0645\x062D\x0645\x062F" / L"employees.json"));
}

// The lock holder of LockWin below: a second process started from this very program, which takes
// the lock, says so, and holds it until told to let go (or until it is killed).
constexpr const wchar_t* kHolderVariable = L"TALLIVANT_TEST_LOCK_HOLDER";

std::wstring widen(const std::string& utf8) {
    std::wstring wide(utf8.size(), L'\0');
    wide.resize(static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                                               wide.data(), static_cast<int>(wide.size()))));
    return wide;
}

std::wstring eventName(const wchar_t* what, DWORD parent) {
    return std::wstring(L"Local\\tallivant-test-lock-") + what + L"-" + std::to_wstring(parent);
}

const bool kIsLockHolder = [] {
    wchar_t path[MAX_PATH * 4];
    if (!::GetEnvironmentVariableW(kHolderVariable, path, MAX_PATH * 4)) return false;
    wchar_t parent[32];
    if (!::GetEnvironmentVariableW(L"TALLIVANT_TEST_LOCK_PARENT", parent, 32)) ::ExitProcess(3);
    const DWORD parentId = static_cast<DWORD>(std::wcstoul(parent, nullptr, 10));
    std::unique_ptr<FileLock> lock =
        nativeFileSystem().tryLock(argumentToUtf8(path)); // the path was handed over in UTF-16
    if (!lock) ::ExitProcess(4);
    HANDLE locked = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName(L"locked", parentId).c_str());
    HANDLE release = ::OpenEventW(SYNCHRONIZE, FALSE, eventName(L"release", parentId).c_str());
    if (!locked || !release) ::ExitProcess(5);
    ::SetEvent(locked);
    ::WaitForSingleObject(release, 60000);
    lock.reset();
    ::ExitProcess(0);
    return true;
}();

class LockHolder {
public:
    explicit LockHolder(const std::string& lockPath) {
        const DWORD self = ::GetCurrentProcessId();
        m_locked = ::CreateEventW(nullptr, TRUE, FALSE, eventName(L"locked", self).c_str());
        m_release = ::CreateEventW(nullptr, TRUE, FALSE, eventName(L"release", self).c_str());
        const std::wstring widePath = widen(lockPath);
        ::SetEnvironmentVariableW(kHolderVariable, widePath.c_str());
        ::SetEnvironmentVariableW(L"TALLIVANT_TEST_LOCK_PARENT", std::to_wstring(self).c_str());
        wchar_t program[MAX_PATH * 4];
        ::GetModuleFileNameW(nullptr, program, MAX_PATH * 4);
        std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --gtest_list_tests";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        m_started = ::CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                     &startup, &m_process);
        ::SetEnvironmentVariableW(kHolderVariable, nullptr);
        ::SetEnvironmentVariableW(L"TALLIVANT_TEST_LOCK_PARENT", nullptr);
    }
    ~LockHolder() {
        if (m_started) {
            ::TerminateProcess(m_process.hProcess, 9);
            ::CloseHandle(m_process.hProcess);
            ::CloseHandle(m_process.hThread);
        }
        ::CloseHandle(m_locked);
        ::CloseHandle(m_release);
    }
    // Waits until the holder has the lock, or has ended without it.
    bool waitUntilLocked() {
        if (!m_started) return false;
        HANDLE both[] = {m_locked, m_process.hProcess};
        return ::WaitForMultipleObjects(2, both, FALSE, 60000) == WAIT_OBJECT_0;
    }
    DWORD letGo() {
        ::SetEvent(m_release);
        return waitForExit();
    }
    DWORD kill() {
        ::TerminateProcess(m_process.hProcess, 9);
        return waitForExit();
    }

private:
    DWORD waitForExit() {
        ::WaitForSingleObject(m_process.hProcess, 60000);
        DWORD code = 1;
        ::GetExitCodeProcess(m_process.hProcess, &code);
        return code;
    }
    HANDLE m_locked = nullptr;
    HANDLE m_release = nullptr;
    PROCESS_INFORMATION m_process{};
    bool m_started = false;
};

TEST(LockWin, AnotherProcessHoldsTheFolderUntilItLetsGoOrDies) {
    ASSERT_FALSE(kIsLockHolder);
    TempDir dir;
    const std::string lockPath = nonAsciiFolder(dir) + "/tallivant.lock";
    FileSystem& fs = nativeFileSystem();
    {
        LockHolder holder(lockPath);
        ASSERT_TRUE(holder.waitUntilLocked());
        EXPECT_EQ(fs.tryLock(lockPath), nullptr); // refused at once while the other process has it
        EXPECT_EQ(holder.letGo(), 0u);
        EXPECT_NE(fs.tryLock(lockPath), nullptr);
    }
    {
        LockHolder holder(lockPath);
        ASSERT_TRUE(holder.waitUntilLocked());
        EXPECT_EQ(fs.tryLock(lockPath), nullptr);
        holder.kill(); // a crashed program leaves no stale lock behind
        EXPECT_NE(fs.tryLock(lockPath), nullptr);
    }
}

// ---- The DPAPI secure store -------------------------------------------------------------------

// The store keeps its file in the user's roaming data folder: each case starts without one and
// puts back whatever was there.
class SecureStoreWin : public ::testing::Test {
protected:
    void SetUp() override {
        std::optional<std::string> base = appSupportDirectory();
        ASSERT_TRUE(base);
        m_file = *base + "/tallivant/secure-store.json";
        m_saved = m_file + ".test-saved";
        if (fs().exists(m_file)) fs().rename(m_file, m_saved);
    }
    void TearDown() override {
        fs().remove(m_file);
        if (fs().exists(m_saved)) fs().rename(m_saved, m_file);
    }
    static FileSystem& fs() { return nativeFileSystem(); }
    std::string fileText() const { return fs().readFile(m_file, 1 << 20).value_or(""); }
    void setFileText(const std::string& text) const { replaceFile(fs(), m_file, text); }

    std::string m_file;
    std::string m_saved;
};

TEST_F(SecureStoreWin, KeepsValuesProtectedForTheUser) {
    const std::string secret = "device key \xD9\x85 0123456789abcdef";
    systemSecureStore()->writeSecure("qb.test.v1", secret);
    systemSecureStore()->writeSecure("qb.other.v1", "second");
    EXPECT_EQ(systemSecureStore()->readSecure("qb.test.v1"), secret); // a new store object reads the file
    EXPECT_EQ(systemSecureStore()->readSecure("qb.other.v1"), "second");
    EXPECT_EQ(fileText().find("device key"), std::string::npos); // nothing in the clear
    systemSecureStore()->deleteSecure("qb.test.v1");
    EXPECT_EQ(systemSecureStore()->readSecure("qb.test.v1"), std::nullopt);
    EXPECT_EQ(systemSecureStore()->readSecure("qb.other.v1"), "second");
}

// Sealed with entropy the store does not pass: this user's key cannot open it, as with a value
// sealed by another Windows user.
std::string sealedForSomeoneElse(const std::string& value) {
    DATA_BLOB in{static_cast<DWORD>(value.size()), reinterpret_cast<BYTE*>(const_cast<char*>(value.data()))};
    std::string entropyText = "another user";
    DATA_BLOB entropy{static_cast<DWORD>(entropyText.size()), reinterpret_cast<BYTE*>(entropyText.data())};
    DATA_BLOB out{};
    if (!::CryptProtectData(&in, L"Tallivant", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return {};
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    unsigned bits = 0;
    int count = 0;
    for (DWORD i = 0; i < out.cbData; ++i) {
        bits = (bits << 8) | out.pbData[i];
        count += 8;
        while (count >= 6)
            text += digits[(bits >> (count -= 6)) & 63];
    }
    if (count > 0) text += digits[(bits << (6 - count)) & 63];
    while (text.size() % 4)
        text += '=';
    ::LocalFree(out.pbData);
    return text;
}

TEST_F(SecureStoreWin, RefusesAForeignOrDamagedFileAsIfThereWereNone) {
    systemSecureStore()->writeSecure("qb.test.v1", "mine");
    const std::string good = fileText();
    std::string tampered = good;
    const std::size_t at = tampered.find("\"qb.test.v1\":\"") + 30; // a byte inside the sealed value
    tampered[at] = tampered[at] == 'A' ? 'B' : 'A';
    const std::string foreign = sealedForSomeoneElse("theirs");
    ASSERT_FALSE(foreign.empty());
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"another user's value", "{\"qb.test.v1\":\"" + foreign + "\"}"},
        {"a changed byte", tampered},
        {"not base64", "{\"qb.test.v1\":\"#not base64#\"}"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"not JSON", "\x01\x02garbage"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        setFileText(c.file);
        // Missing and unreadable answer the same, so the caller shows the one message it has for
        // a store without the key.
        EXPECT_EQ(systemSecureStore()->readSecure("qb.test.v1"), std::nullopt) << c.name;
    }
    fs().remove(m_file);
    EXPECT_EQ(systemSecureStore()->readSecure("qb.test.v1"), std::nullopt);
}

// ---- The registry's theme value ---------------------------------------------------------------

TEST(SystemThemeWin, FollowsAppsUseLightTheme) {
    const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    DWORD saved = 0;
    DWORD size = sizeof saved;
    const bool hadValue = ::RegGetValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                                         &saved, &size) == ERROR_SUCCESS;
    HKEY handle = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    auto set = [&](DWORD value) {
        ::RegSetValueExW(handle, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                         sizeof value);
    };
    set(0);
    EXPECT_EQ(systemPrefersDark(), std::optional<bool>(true));
    set(1);
    EXPECT_EQ(systemPrefersDark(), std::optional<bool>(false));
    ::RegDeleteValueW(handle, L"AppsUseLightTheme");
    EXPECT_EQ(systemPrefersDark(), std::nullopt); // unreadable: the window keeps the system's default
    const std::wstring text = L"dark";
    ::RegSetValueExW(handle, L"AppsUseLightTheme", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    EXPECT_EQ(systemPrefersDark(), std::nullopt); // not a DWORD
    if (hadValue)
        set(saved);
    else
        ::RegDeleteValueW(handle, L"AppsUseLightTheme");
    ::RegCloseKey(handle);
}

} // namespace
} // namespace tallivant

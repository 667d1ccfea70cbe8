// What only POSIX systems have: FIFOs and devices among the files, and the XDG data folder rules.
#include "core/file_system.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace tallivant {
namespace {

using test::TempDir;

// A FIFO without a writer would block open() and read(); /dev/zero never ends. Neither may hang
// or be read: both are "not a file".
TEST(NativeReadPosix, NeverBlocksOnOrReadsWhatIsNotARegularFile) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (const std::string& path : {dir.file("fifo"), std::string("/dev/zero"), std::string("/dev/null")}) {
        ReadResult r = nativeFileSystem().read(path, 1 << 20);
        EXPECT_EQ(r.status, ReadStatus::notAFile) << path;
        EXPECT_TRUE(r.bytes.empty()) << path;
    }
}

// Sets (or with nothing, unsets) an environment variable for the test's lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value)
        : m_name(name) {
        if (const char* old = std::getenv(name)) m_saved = old;
        apply(value);
    }
    ~ScopedEnv() { apply(m_saved); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void apply(const std::optional<std::string>& value) {
        if (value)
            ::setenv(m_name, value->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    const char* m_name;
    std::optional<std::string> m_saved;
};

TEST(AppSupportDirectoryPosix, FollowsXdgDataHomeThenHome) {
    struct Case {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"/data", "/home/asha", "/data/quorbel/Holmcrest"},
        {std::nullopt, "/home/asha", "/home/asha/.local/share/quorbel/Holmcrest"},
        {"", "/home/asha", "/home/asha/.local/share/quorbel/Holmcrest"},
        {"relative/data", "/home/asha", "/home/asha/.local/share/quorbel/Holmcrest"}, // only absolute counts
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "relative", std::nullopt},
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(appSupportDirectory(), c.expected) << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
    }
}

} // namespace
} // namespace tallivant

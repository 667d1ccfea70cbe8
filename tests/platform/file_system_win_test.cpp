// What only Windows has: device names that open like files, and the roaming application data.
#include "core/file_system.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace tallivant {
namespace {

using test::TempDir;

// CON would wait for the keyboard and NUL never holds anything: neither is read as a document,
// in whatever folder the name appears. NUL always opens; CON opens only in a process with a
// console, and otherwise is an unusable path.
TEST(NativeReadWin, DeviceNamesAreNeverRead) {
    TempDir dir;
    for (const std::string& path : {std::string("NUL"), dir.file("NUL"), dir.file("nul.json")})
        EXPECT_EQ(nativeFileSystem().read(path, 1 << 20).status, ReadStatus::notAFile) << path;
    for (const std::string& path : {std::string("CON"), dir.file("con.json")}) {
        ReadStatus status = nativeFileSystem().read(path, 1 << 20).status;
        EXPECT_TRUE(status == ReadStatus::notAFile || status == ReadStatus::failed) << path;
    }
    // No file can have a name that is not UTF-8.
    EXPECT_EQ(nativeFileSystem().read(dir.file("caf\xE9"), 10).status, ReadStatus::missing);
}

TEST(AppSupportDirectoryWin, IsUnderTheRoamingApplicationData) {
    const char* appData = std::getenv("APPDATA");
    ASSERT_NE(appData, nullptr);
    EXPECT_EQ(appSupportDirectory(), std::string(appData) + "\\quorbel\\Holmcrest");
}

} // namespace
} // namespace tallivant

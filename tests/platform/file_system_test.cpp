// The operating system's file system as the documents use it. Written against the interface only,
// so the same cases check the POSIX and the Windows implementation.
#include "core/errors.h"
#include "core/file_system.h"
#include "platform/app_folder.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace tallivant {
namespace {

using test::TempDir;

// Lets a failed comparison print a word instead of a number. The switch has no default, so
// compilers that check enum switches can warn when a status is added; the final return covers a
// value outside the enum.
const char* statusName(ReadStatus s) {
    switch (s) {
    case ReadStatus::ok:
        return "ok";
    case ReadStatus::missing:
        return "missing";
    case ReadStatus::tooLarge:
        return "tooLarge";
    case ReadStatus::notAFile:
        return "notAFile";
    case ReadStatus::failed:
        return "failed";
    }
    return "?";
}

// Runs a table of paths through read and readFile, which must agree: readFile gives the contents
// just when read reports ok. The limit is inclusive and a larger file is not cut short: "ten" with
// a limit of 9 gives tooLarge and no bytes, not the first nine.
TEST(NativeRead, TellsEveryKindOfPathApart) {
    TempDir dir;
    FileSystem& fs = nativeFileSystem();
    TempDir::write(dir.file("ten"), "0123456789");
    TempDir::write(dir.file("empty"), "");
    // A space, an accented Latin letter and an Arabic one, written as UTF-8 escapes: paths are
    // UTF-8 at this interface, whatever the system uses beneath it.
    TempDir::write(dir.file("utf8 caf\xC3\xA9 \xD9\x85"), "named");
    fs.createFolders(dir.file("folder"));

    struct Case {
        std::string path;
        std::size_t maxBytes;
        ReadStatus status;
        std::string bytes;
    };
    const Case cases[] = {
        {dir.file("ten"), 10, ReadStatus::ok, "0123456789"}, // exactly the limit
        {dir.file("ten"), 9, ReadStatus::tooLarge, ""},
        {dir.file("empty"), 10, ReadStatus::ok, ""}, // empty, not missing
        {dir.file("utf8 caf\xC3\xA9 \xD9\x85"), 10, ReadStatus::ok, "named"},
        {dir.file("absent"), 10, ReadStatus::missing, ""},
        {dir.file("absent/inner"), 10, ReadStatus::missing, ""},
        {dir.file("ten/inner"), 10, ReadStatus::missing, ""}, // a file where a folder should be
        {dir.file("folder"), 10, ReadStatus::notAFile, ""},
    };
    for (const Case& c : cases) {
        ReadResult r = fs.read(c.path, c.maxBytes);
        EXPECT_STREQ(statusName(r.status), statusName(c.status)) << c.path << " max " << c.maxBytes;
        EXPECT_EQ(r.bytes, c.bytes) << c.path;
        // An empty file must give an optional that holds an empty string, which differs from the
        // nullopt of a missing one.
        EXPECT_EQ(fs.readFile(c.path, c.maxBytes), c.status == ReadStatus::ok ? std::optional(c.bytes) : std::nullopt);
    }
}

// Walks through the steps of replacing a document: write a temporary file beside it, sync, close,
// rename it over the target, sync the folder. Both files start out longer than the new text so
// that a leftover tail would show: without truncation the temporary file would read "newtover that
// is longer still".
TEST(NativeWrite, CreateTruncatesAndRenameReplacesTheTarget) {
    TempDir dir;
    FileSystem& fs = nativeFileSystem();
    TempDir::write(dir.file("doc"), "old and longer");
    TempDir::write(dir.file("doc.tmp"), "leftover that is longer still");

    auto out = fs.create(dir.file("doc.tmp"));
    EXPECT_EQ(out->write("new", 3), 3u);
    // Syncing before the rename puts the contents on disk before the document's name points to
    // them; syncing the folder afterwards does the same for the rename itself.
    out->sync();
    out->close();
    EXPECT_EQ(TempDir::read(dir.file("doc.tmp")), "new");
    fs.rename(dir.file("doc.tmp"), dir.file("doc"));
    fs.syncFolder(dir.path());
    EXPECT_EQ(TempDir::read(dir.file("doc")), "new");
    EXPECT_FALSE(fs.exists(dir.file("doc.tmp")));

    // A missing parent folder is an error and is not created on the way. The rename with no source
    // must also fail without touching its target, which the next read confirms.
    EXPECT_THROW(fs.create(dir.file("absent/doc")), WriteError);
    EXPECT_THROW(fs.rename(dir.file("absent"), dir.file("doc")), WriteError);
    EXPECT_EQ(TempDir::read(dir.file("doc")), "new");
    fs.remove(dir.file("doc"));
    fs.remove(dir.file("doc")); // already gone: no error
    EXPECT_FALSE(fs.exists(dir.file("doc")));
}

TEST(NativeFolders, AreCreatedListedAndChecked) {
    TempDir dir;
    FileSystem& fs = nativeFileSystem();
    fs.createFolders(dir.file("a/b/c"));
    fs.createFolders(dir.file("a/b/c/")); // already there, trailing separator
    EXPECT_TRUE(fs.exists(dir.file("a/b/c")));
    TempDir::write(dir.file("a/one.json"), "1");
    TempDir::write(dir.file("a/caf\xC3\xA9.json"), "2");

    // Names come without their path, files and folders alike, and without going deeper: "b" is
    // listed but not the "c" inside it. They are sorted here so that the test does not depend on
    // the order of the listing.
    std::vector<std::string> names = fs.listFolder(dir.file("a"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"b", "caf\xC3\xA9.json", "one.json"}));
    // An absent folder lists as empty instead of throwing, so telling it from an empty one takes
    // checkFolder.
    EXPECT_TRUE(fs.listFolder(dir.file("absent")).empty());

    // Here nullopt means nothing is wrong; otherwise the result is the reason as text. For the
    // absent folder below just the presence of a reason is checked, not its wording.
    EXPECT_EQ(fs.checkFolder(dir.file("a")), std::nullopt);
    EXPECT_EQ(fs.checkReadable(dir.file("a")), std::nullopt);
    EXPECT_EQ(fs.checkFolder(dir.file("a/one.json")), "it is not a folder");
    EXPECT_EQ(fs.checkReadable(dir.file("a/one.json")), "it is not a folder");
    EXPECT_NE(fs.checkFolder(dir.file("absent")), std::nullopt);

    // A file in the way of a folder to create.
    EXPECT_THROW(fs.createFolders(dir.file("a/one.json")), WriteError);
    EXPECT_THROW(fs.createFolders(dir.file("a/one.json/deeper")), WriteError);
}

// The returned object owns the lock, and destroying it is the release. A lock held by someone else
// gives a null pointer, while a lock file that cannot be created throws WriteError, so callers can
// tell the two apart.
TEST(NativeLock, IsExclusiveUntilReleased) {
    TempDir dir;
    FileSystem& fs = nativeFileSystem();
    const std::string path = dir.file("folder.lock");
    {
        std::unique_ptr<FileLock> first = fs.tryLock(path);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(fs.exists(path));
        // Both attempts come from the same process, so a lock that excludes only other processes,
        // as POSIX fcntl record locks do, would not be enough by itself.
        EXPECT_EQ(fs.tryLock(path), nullptr); // held: refused at once, not waited for
    }
    // The end of the block destroyed the first lock, so the same path can be locked again.
    std::unique_ptr<FileLock> again = fs.tryLock(path);
    EXPECT_NE(again, nullptr);
    EXPECT_THROW(fs.tryLock(dir.file("absent/folder.lock")), WriteError);
}

// Whatever the platform's base folder, it ends in the vendor's and the product's folders.
TEST(AppSupportDirectory, EndsInTheVendorAndProductFolders) {
    std::optional<std::string> folder = appSupportDirectory();
    ASSERT_TRUE(folder.has_value()) << "the test environment names no per-user data folder";
    std::string normal = *folder;
    // Windows paths may use backslashes; with one kind of separator a single expected tail serves
    // for each platform.
    std::replace(normal.begin(), normal.end(), '\\', '/');
    const std::string tail = "/" + std::string(kVendorFolder) + "/" + std::string(kProductFolder);
    // Strictly longer, so that some base folder comes before the tail; it also keeps the
    // subtraction below from wrapping around.
    ASSERT_GT(normal.size(), tail.size());
    EXPECT_EQ(normal.substr(normal.size() - tail.size()), tail) << *folder;
}

} // namespace
} // namespace tallivant

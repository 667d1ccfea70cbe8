/*
 * Checks how exported documents get their file names and how the target folder is tested before
 * anything is written to it. A title passes through safeFileStem to become a name that file
 * systems accept, and batchFileNames keeps names within one batch apart. checkWritableFolder and
 * existingFiles then look at the real disk, here a temporary folder.
 */
#include "core/errors.h"
#include "exchange/document_files.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace tallivant {
namespace {

// Each forbidden or control character becomes one hyphen. Device names are matched without regard
// to case or to what follows a dot, so LPT1.backup gets an underscore. A stem with nothing left
// becomes "document".
TEST(DocumentFiles, NamesEveryFileSystemAccepts) {
    struct Case {
        const char* stem;
        const char* name;
    };
    const Case cases[] = {
        {"EMP-0001 Ali Raza 2026-12", "EMP-0001 Ali Raza 2026-12"},
        {"EMP-0002 Sales/Marketing 2026-12", "EMP-0002 Sales-Marketing 2026-12"},
        {"EMP-3 a\\b:c*d?e\"f<g>h|i 2026-12", "EMP-3 a-b-c-d-e-f-g-h-i 2026-12"},
        {"EMP-4 tab\there\nnew 2026-12", "EMP-4 tab-here-new 2026-12"},
        {"  Zoë Ünal 2026-12", "Zoë Ünal 2026-12"},
        {"EMP-5 Jr. ...", "EMP-5 Jr"}, // Windows drops trailing dots and spaces
        {"con", "_con"},               // device names Windows keeps for itself
        {"LPT1.backup", "_LPT1.backup"},
        {"COM10", "COM10"}, // not a device
        {"...", "document"},
        {"", "document"},
        {"عمران خان 2026-12", "عمران خان 2026-12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safeFileStem(c.stem), c.name) << c.stem;

    // An overlong name is cut, never in the middle of a character.
    std::string longName;
    // Each letter takes two bytes in UTF-8, so the name is 200 bytes long against a limit of 120;
    // an odd length after the cut would mean half a letter.
    for (int i = 0; i < 100; ++i)
        longName += "é";
    const std::string cut = safeFileStem(longName);
    EXPECT_LE(cut.size(), 120u);
    EXPECT_EQ(cut.size() % 2, 0u) << cut;
}

// Names that differ only in case count as the same, as on file systems that ignore case. The third
// entry gets (3) because two names before it already share the stem.
TEST(DocumentFiles, SharedNamesAreNumberedNotReplaced) {
    EXPECT_EQ(batchFileNames({"Ali 2026-12", "ali 2026-12", "Ali 2026-12", "Bina 2026-12"}),
              (std::vector<std::string>{"Ali 2026-12.pdf", "ali 2026-12 (2).pdf", "Ali 2026-12 (3).pdf",
                                        "Bina 2026-12.pdf"}));
}

TEST(DocumentFiles, FolderThatTakesNoFilesIsRefusedFirst) {
    test::TempDir dir;
    EXPECT_NO_THROW(checkWritableFolder(dir.path()));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())); // the check leaves nothing behind

    const std::string file = dir.file("a file.pdf");
    test::TempDir::write(file, "x");
    const std::string missing = dir.file("not there");
    // A plain file and a missing path are both refused, and the message must name the folder so
    // the user can tell which one failed.
    for (const std::string& folder : {file, missing}) {
        try {
            checkWritableFolder(folder);
            ADD_FAILURE() << folder;
        } catch (const UserError& e) {
            EXPECT_NE(std::string(e.what()).find(folder), std::string::npos) << e.what();
        }
    }
#ifndef _WIN32
    // Even root cannot create files in /proc.
    EXPECT_THROW(checkWritableFolder("/proc/self"), UserError);
#endif
    EXPECT_EQ(existingFiles(dir.path(), {"a file.pdf", "b.pdf"}), (std::vector<std::string>{"a file.pdf"}));
}

} // namespace
} // namespace tallivant

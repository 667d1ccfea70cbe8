/*
 * Exercises DocumentFolder on real temporary directories, from the rule for names through reading
 * and writing to cleaning up after interrupted writes. Most tests plant or inspect files directly
 * with TempDir, so that a mistake shared by the write and read paths still shows. The fixture at
 * the end passes the folder a FaultyFileSystem, makes one step of a replacement fail, and checks
 * that a complete document remains and no temporary file is left behind.
 */
#include "core/document_folder.h"
#include "core/errors.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tallivant {
namespace {

using test::FaultyFileSystem;
using test::TempDir;
using Step = FaultyFileSystem::Step;

// Every temporary file left in the folder.
std::vector<std::string> temporaries(const std::string& folder) {
    std::vector<std::string> out;
    // Only the folder itself is listed, not its subfolders, and a missing folder throws. The
    // extension is the last one, so "settings.json.json.tmp" counts.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".tmp") out.push_back(e.path().filename().string());
    return out;
}

TEST(DocumentNames, FollowTheFileNameRule) {
    struct Case {
        const char* name;
        bool valid;
    };
    // The cases hold raw pointers into these two strings, so both must outlive the array. They sit
    // on either side of the length limit: 64 characters pass, 65 do not.
    const std::string longest(64, 'a');
    const std::string tooLong(65, 'a');
    const Case cases[] = {
        {"settings.json", true},
        {"sync-state.json", true},
        {"a", true},
        {"0_x-y.z", true},
        {longest.c_str(), true},
        {tooLong.c_str(), false},
        {"", false},
        {"Settings.json", false},
        {".hidden", false},
        {"-x", false},
        {"_x", false},
        {"a..b", false},
        {"a..", false},
        {"a/b", false},
        {"a\\b", false},
        {"a b", false},
        {"caf\xC3\xA9", false},
        {"a.", true},
        {"a.b.c", true},
        {"a:b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentFolder::isValidName(c.name), c.valid) << '"' << c.name << '"';
}

TEST(DocumentNames, BadNamesAreRefusedWithAnArgumentErrorNamingName) {
    TempDir dir;
    DocumentFolder folder("tallivant", dir.path());
    for (const char* bad : {"Employees.json", "a..b", "../x", ""}) {
        try {
            folder.writeText(bad, "{}");
            ADD_FAILURE() << "accepted " << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find("name"), std::string::npos) << e.what();
        }
        // Reading refuses a bad name just as writing does; an empty result would look like a
        // document that is merely absent.
        EXPECT_THROW(folder.readText(bad), std::invalid_argument) << bad;
    }
    // The application id follows the name rule too, even when an explicit path is given.
    EXPECT_THROW(DocumentFolder("Tallivant", dir.path()), std::invalid_argument);
    EXPECT_THROW(DocumentFolder("tal..livant", dir.path()), std::invalid_argument);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(DocumentFolderFiles, DocumentFileIsItsNameFollowedByJson) {
    TempDir dir;
    // The data folder does not exist yet and the path ends in a slash, so this also covers
    // creating the folder and joining paths.
    DocumentFolder folder("tallivant", dir.path() + "/data/");
    folder.writeText("settings.json", "{\"business\":\"Holmcrest\"}");
    EXPECT_EQ(TempDir::read(dir.path() + "/data/settings.json.json"), "{\"business\":\"Holmcrest\"}");
    EXPECT_EQ(folder.readText("settings.json"), "{\"business\":\"Holmcrest\"}");
    EXPECT_TRUE(temporaries(dir.path() + "/data").empty());
}

TEST(DocumentFolderFiles, FolderWithoutGivenPathIsAppSupportThenAppId) {
    TempDir dir;
    const char* previous = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv. The optional
    // keeps an unset variable apart from an empty one.
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    DocumentFolder folder("tallivant");
    EXPECT_EQ(folder.path(), dir.path() + "/quorbel/Holmcrest/tallivant");
    // The folder exists although no document has been written.
    EXPECT_TRUE(std::filesystem::is_directory(folder.path()));
    // The checks above are EXPECT rather than ASSERT, so a failed one still gets here and the
    // variable is restored for later tests.
    if (saved)
        ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

TEST(DocumentSizeLimit, ExactlyTheLimitIsWrittenOneMoreByteIsRefused) {
    TempDir dir;
    DocumentFolder folder("tallivant", dir.path());
    folder.writeText("big.json", "old");

    const std::string atLimit(DocumentFolder::kMaxDocumentBytes, 'x');
    ASSERT_EQ(atLimit.size(), 67108864u); // 64 MiB
    try {
        // At 67108865 bytes this is one over the limit. The refusal is a StateError, and the
        // checks below show that the old document survives it.
        folder.writeText("big.json", atLimit + "y");
        ADD_FAILURE() << "an over-large document was written";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "document too large");
    }
    EXPECT_EQ(TempDir::read(dir.file("big.json.json")), "old");
    EXPECT_TRUE(temporaries(dir.path()).empty());

    folder.writeText("big.json", atLimit);
    EXPECT_EQ(folder.readText("big.json"), atLimit);
}

TEST(DocumentReading, AbsentOverLargeOrUndecodableGivesNothing) {
    TempDir dir;
    DocumentFolder folder("tallivant", dir.path());
    EXPECT_EQ(folder.readText("missing.json"), std::nullopt);

    // Planted directly, since writeText refuses a text of this size.
    TempDir::write(dir.file("huge.json.json"), std::string(DocumentFolder::kMaxDocumentBytes + 1, ' '));
    EXPECT_EQ(folder.readText("huge.json"), std::nullopt);
    TempDir::write(dir.file("limit.json.json"), std::string(DocumentFolder::kMaxDocumentBytes, ' '));
    EXPECT_EQ(folder.readText("limit.json")->size(), DocumentFolder::kMaxDocumentBytes);

    // Each text breaks UTF-8 differently: a byte that never occurs in it, an overlong form, an
    // encoded surrogate, and a two-byte character cut off at the end.
    for (const char* bytes : {"{\"a\":\"\xFF\"}", "\xC0\xAF", "\xED\xA0\x80", "caf\xC3"}) {
        TempDir::write(dir.file("latin.json.json"), bytes);
        EXPECT_EQ(folder.readText("latin.json"), std::nullopt) << bytes;
    }

    // A directory under the document's file name counts as no document rather than raising an
    // error.
    std::filesystem::create_directory(dir.file("folder.json.json"));
    EXPECT_EQ(folder.readText("folder.json"), std::nullopt);
}

TEST(DocumentReading, JsonOfEmptyOrInvalidTextIsNothing) {
    TempDir dir;
    DocumentFolder folder("tallivant", dir.path());
    // The last text holds two complete values, so a parser that stopped after the first would
    // wrongly accept it.
    for (const char* text : {"", "{", "[1,]", "not json", "{} {}"}) {
        TempDir::write(dir.file("doc.json.json"), text);
        EXPECT_EQ(folder.readJson("doc.json"), std::nullopt) << text;
    }
    TempDir::write(dir.file("doc.json.json"), " [1] ");
    ASSERT_TRUE(folder.readJson("doc.json"));
    EXPECT_TRUE(folder.readJson("doc.json")->isArray());
}

TEST(DocumentReading, UnusableFolderMakesDocumentsAbsentButWritesFail) {
    TempDir dir;
    TempDir::write(dir.file("plain-file"), "x");
    // A regular file stands where the folder should be. Construction must still succeed, and the
    // trouble surfaces only when something is written.
    DocumentFolder folder("tallivant", dir.file("plain-file"));
    EXPECT_EQ(folder.readText("settings.json"), std::nullopt);
    EXPECT_THROW(folder.writeText("settings.json", "{}"), WriteError);
}

TEST(StaleTemporaries, AreRemovedAndOtherFilesKept) {
    TempDir dir;
    for (const char* name : {"settings.json.json.tmp", "employees.json.json.tmp", "employees.json.json", "notes.txt",
                             "Upper.json.json.tmp", "other.tmp"})
        TempDir::write(dir.file(name), "x");
    DocumentFolder folder("tallivant", dir.path());
    // A temporary goes only if a document write could have left it. "Upper.json.json.tmp" stays
    // because "Upper.json" is not a valid name, and "other.tmp" because it lacks ".json" before
    // ".tmp".
    folder.recoverInterruptedWrites();
    EXPECT_FALSE(TempDir::exists(dir.file("settings.json.json.tmp")));
    EXPECT_FALSE(TempDir::exists(dir.file("employees.json.json.tmp")));
    for (const char* kept : {"employees.json.json", "notes.txt", "Upper.json.json.tmp", "other.tmp"})
        EXPECT_TRUE(TempDir::exists(dir.file(kept))) << kept;
}

TEST(StaleTemporaries, ALeftoverTemporaryIsOverwrittenByTheNextWrite) {
    TempDir dir;
    // The leftover is far longer than the new text. If it were reused without being truncated,
    // 4998 of its bytes would follow the two new ones.
    TempDir::write(dir.file("settings.json.json.tmp"), std::string(5000, 'z'));
    DocumentFolder folder("tallivant", dir.path());
    folder.writeText("settings.json", "{}");
    EXPECT_EQ(folder.readText("settings.json"), "{}");
    EXPECT_TRUE(temporaries(dir.path()).empty());
}

// Fault injection: a document replaced while one step of the file system fails.
class DocumentWriteFaults : public ::testing::Test {
protected:
    // The initializer of folder uses dir and fs, so both must be declared before it.
    TempDir dir;
    FaultyFileSystem fs;
    DocumentFolder folder{"tallivant", dir.path(), fs};
    const std::string oldText = "{\"business\":\"Old Mill\",\"decimals\":2}";
    // 64 bytes, against 36 in the old text. The three-byte currency sign means that some failures
    // fall in the middle of a character.
    const std::string newText = "{\"business\":\"Holmcrest Traders\",\"currency\":\"\xE2\x82\xAC\",\"phone\":\"0300\"}";

    void SetUp() override {
        folder.writeText("settings.json", oldText);
        // Clears the calls counted during the setup write, so each test counts from zero.
        fs.reset();
    }
    std::string onDisk() { return TempDir::read(dir.file("settings.json.json")); }

    // Writes the new text, expecting the injected failure to come out.
    void writeExpectingFailure(const std::string& label) {
        EXPECT_THROW(folder.writeText("settings.json", newText), WriteError) << label;
        // Guards against a case that passes for another reason, such as a write that failed before
        // reaching the chosen step.
        EXPECT_GE(fs.faultsRaised(), 1) << label << ": the fault was never reached";
        EXPECT_TRUE(temporaries(dir.path()).empty()) << label;
    }
};

TEST_F(DocumentWriteFaults, EachFailingStepKeepsThePreviousDocument) {
    struct Case {
        const char* label;
        Step step;
    };
    for (Case c : {Case{"create", Step::create}, Case{"sync", Step::sync}, Case{"close", Step::close},
                   Case{"rename", Step::rename}}) {
        // Drops the previous fault and its count. The old text needs no rewriting, because each
        // round must have left it in place.
        fs.reset();
        fs.failAt(c.step);
        writeExpectingFailure(c.label);
        EXPECT_EQ(onDisk(), oldText) << c.label;
    }
}

TEST_F(DocumentWriteFaults, EachFailingWriteCallKeepsThePreviousDocument) {
    // One byte per call: the document takes as many write calls as it has bytes.
    for (std::size_t nth = 1; nth <= newText.size(); ++nth) {
        fs.reset();
        fs.limitWriteSize(1);
        // With 64 bytes the calls run from 1 to 64, so the last round fails when only the final
        // byte is missing.
        fs.failAt(Step::write, static_cast<int>(nth));
        writeExpectingFailure("write call " + std::to_string(nth));
        EXPECT_EQ(onDisk(), oldText) << "write call " << nth;
    }
}

TEST_F(DocumentWriteFaults, AFileThatStopsTakingBytesAtAnyCountKeepsThePreviousDocument) {
    for (bool throws : {true, false}) {
        // The count stays below the full size, since at 64 the document would be complete and the
        // fault never reached. With three bytes per call, a stop at 4 falls inside the second
        // chunk.
        for (std::size_t bytes = 0; bytes < newText.size(); ++bytes) {
            const std::string label = (throws ? "error after " : "nothing written after ") + std::to_string(bytes);
            fs.reset();
            fs.limitWriteSize(3);
            // With throws false the file takes no more bytes but raises no error. The writer must
            // treat that as a failure instead of retrying forever.
            fs.failAfterBytes(bytes, throws);
            writeExpectingFailure(label);
            EXPECT_EQ(onDisk(), oldText) << label;
        }
    }
}

TEST_F(DocumentWriteFaults, ShortWritesStillWriteTheWholeDocument) {
    for (std::size_t chunk : {1u, 2u, 7u}) {
        fs.reset();
        fs.limitWriteSize(chunk);
        // The suffix makes every round's text different, so a document left from the round before
        // cannot pass.
        folder.writeText("settings.json", newText + std::to_string(chunk));
        EXPECT_EQ(onDisk(), newText + std::to_string(chunk));
        EXPECT_TRUE(temporaries(dir.path()).empty());
    }
}

TEST_F(DocumentWriteFaults, FailedFolderFlushIsReportedWithTheNewDocumentInPlace) {
    fs.failAt(Step::syncFolder);
    writeExpectingFailure("folder sync");
    // The rename already happened; what matters is a complete document and a reported error.
    const std::string now = onDisk();
    // Either version is accepted; a mixed or truncated text is not.
    EXPECT_TRUE(now == oldText || now == newText) << now;
}

TEST_F(DocumentWriteFaults, EverySafetyStepRunsOnASuccessfulWrite) {
    folder.writeText("settings.json", newText);
    // A skipped flush would not show in the file's content, so the calls themselves are counted.
    // Only the number of writes is left open, as a text may take several.
    EXPECT_EQ(fs.calls(Step::create), 1);
    EXPECT_GE(fs.calls(Step::write), 1);
    EXPECT_EQ(fs.calls(Step::sync), 1);
    EXPECT_EQ(fs.calls(Step::close), 1);
    EXPECT_EQ(fs.calls(Step::rename), 1);
    EXPECT_EQ(fs.calls(Step::syncFolder), 1);
    EXPECT_EQ(onDisk(), newText);
}

} // namespace
} // namespace tallivant

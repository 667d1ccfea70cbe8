// What keeps data safe when the tool is used carelessly: bad bytes, damaged documents, several
// tools at once, and text that would drive the terminal.
#include "cli_fixture.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tallivant::cli {
namespace {

class SafetyTest : public CliFixture {};

TEST_F(SafetyTest, TextThatIsNotUtf8IsRefusedAndTheFolderIsUnchanged) {
    ASSERT_EQ(run({"add", "employees", "name=Asha", "salary=100"}).status, 0);
    const auto before = files();
    for (std::vector<std::string> args : {std::vector<std::string>{"add", "employees", "name=Jos\xe9", "salary=1"},
                                          {"settings", "currency=\xff"},
                                          {"edit", "employees", "nobody", "name=\xc3"}}) {
        Result r = run(args);
        EXPECT_EQ(r.status, 1) << args[0];
        if (args[0] != "edit") {
            EXPECT_NE(r.err.find("is not valid UTF-8 text"), std::string::npos) << r.err;
        }
        EXPECT_EQ(files(), before);
    }
}

TEST_F(SafetyTest, AnUnreadableDocumentIsKeptBesideTheNewOne) {
    ASSERT_EQ(run({"sample"}).status, 0);
    const std::string damaged = R"([{"id":"a1","employee":"e","date":"2026-03-01"},{"id":"a2",)";
    test::TempDir::write(dir.file("attendance.json.json"), damaged);

    Result list = run({"list", "attendance"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "");
    EXPECT_NE(list.err.find("Warning: attendance.json.json in the data folder cannot be read"), std::string::npos);
    EXPECT_EQ(test::TempDir::read(dir.file("attendance.json.json")), damaged); // reading moves nothing

    Result mark = run({"mark-everyone-present"});
    EXPECT_EQ(mark.status, 0);
    EXPECT_NE(mark.err.find("its bytes were kept as attendance.json.json.unreadable-"), std::string::npos);
    int kept = 0;
    for (const auto& [name, bytes] : files())
        if (name.starts_with("attendance.json.json.unreadable-")) {
            EXPECT_EQ(bytes, damaged);
            ++kept;
        }
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(lines(run({"list", "attendance"}).out).size(), 6u);
}

TEST_F(SafetyTest, ReadingWorksOnAFolderThatCannotBeWritten) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    ASSERT_EQ(run({"sample"}).status, 0);
    ::chmod(dir.path().c_str(), 0555);
    Result list = run({"list", "employees"});
    Result add = run({"add", "employees", "name=X", "salary=1"});
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(lines(list.out).size(), 6u);
    EXPECT_EQ(add.status, 1);
}

TEST_F(SafetyTest, ControlCharactersNeverReachTheTerminal) {
    // No one can type such a name any more; one stored by an earlier version is still shown safely.
    EXPECT_EQ(run({"add", "employees", "name=Red\x1b[31m\rX", "salary=100", "status=Active"}).status, 1);
    test::TempDir::write(dir.file("employees.json.json"),
                         R"([{"id":"e1","name":"Red\u001b[31m\rX","salary":100,"status":"Active"}])");
    Result report = run({"report", "payroll-this-month"});
    EXPECT_EQ(report.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(report.out.find('\r'), std::string::npos);
    EXPECT_NE(report.out.find("Red\xEF\xBF\xBD[31m\xEF\xBF\xBDX"), std::string::npos) << report.out;
    Result missing = run({"show", "employees", "id\x1b]0;title\x07"});
    EXPECT_EQ(missing.err.find('\x1b'), std::string::npos);
    Result exported = run({"export", "employees"});
    EXPECT_EQ(exported.out.find('\x1b'), std::string::npos);
    EXPECT_NE(exported.out.find("Red\xEF\xBF\xBD[31m\xEF\xBF\xBDX"), std::string::npos) << exported.out;
    // The stored form keeps the text exactly, escaped.
    EXPECT_NE(run({"list", "employees"}).out.find("Red\\u001b[31m\\rX"), std::string::npos);
}

// Many tools writing one folder at once: each either saves its record or says it could not, and
// no document is damaged.
TEST_F(SafetyTest, ConcurrentWritersEachSaveOrRefuseClearly) {
    ASSERT_EQ(run({"add", "employees", "name=Asha", "salary=100"}).status, 0);
    const std::string employee = field(lines(run({"list", "employees"}).out)[0], "id");
    constexpr int kWriters = 24;
    std::vector<pid_t> children;
    for (int i = 0; i < kWriters; ++i) {
        char date[16];
        std::snprintf(date, sizeof date, "2026-02-%02d", i + 1);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::string out = dir.file("out" + std::to_string(i));
            std::freopen(out.c_str(), "w", stdout);
            std::freopen((out + ".err").c_str(), "w", stderr);
            ::execl(TALLIVANT_CLI_PATH, "tallivant", "--data", dir.path().c_str(), "add", "attendance",
                    ("employee=" + employee).c_str(), (std::string("date=") + date).c_str(), "status=Present",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        children.push_back(pid);
    }
    std::vector<std::string> saved;
    for (int i = 0; i < kWriters; ++i) {
        int status = 0;
        ASSERT_EQ(::waitpid(children[i], &status, 0), children[i]);
        ASSERT_TRUE(WIFEXITED(status));
        std::string out = test::TempDir::read(dir.file("out" + std::to_string(i)));
        std::string err = test::TempDir::read(dir.file("out" + std::to_string(i) + ".err"));
        if (WEXITSTATUS(status) == 0) {
            saved.push_back(field(out, "id"));
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 1);
            EXPECT_NE(err.find("Another Tallivant program is changing this data folder"), std::string::npos) << err;
        }
    }
    Result list = run({"list", "attendance"});
    EXPECT_EQ(list.err, "");
    for (const std::string& id : saved)
        EXPECT_NE(list.out.find("\"id\":\"" + id + "\""), std::string::npos) << id;
    EXPECT_EQ(lines(list.out).size(), saved.size());
    EXPECT_FALSE(saved.empty());
}

#ifdef TALLIVANT_KILL_AT_RENAME
// The real tool killed at the second rename of a restore, as a crash would stop it: the folder is
// then half old, half restored, with the commit record beside it. The next run (here one that only
// reads) finishes the restore, so the documents are exactly those of a restore that ran through.
TEST_F(SafetyTest, ARestoreKilledBetweenTwoRenamesIsFinishedByTheNextRun) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's runtime must be the first library of the process; a preloaded one is not.
    GTEST_SKIP() << "runs in the build without sanitizers";
#endif
    test::TempDir elsewhere;
    const std::string backup = elsewhere.file("backup.json");
    ASSERT_EQ(run({"sample"}).status, 0);
    ASSERT_EQ(run({"backup", backup}).status, 0);
    ASSERT_EQ(run({"add", "employees", "name=Zed", "salary=100"}).status, 0);
    ASSERT_EQ(run({"mark-everyone-present"}).status, 0);
    ASSERT_EQ(run({"settings", "business=Changed since"}).status, 0);

    // The same restore, left to finish, in a copy of the folder.
    const std::string copy = elsewhere.file("copy");
    std::filesystem::copy(dir.path(), copy, std::filesystem::copy_options::recursive);
    {
        std::ostringstream out, err;
        ASSERT_EQ(cli::run({"--data", copy, "--today", "2026-03-10", "restore", backup}, out, err), 0) << err.str();
    }
    auto documentsOf = [](const std::string& folder) {
        std::map<std::string, std::string> all;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.is_regular_file() && e.path().extension() != ".lock")
                all[e.path().filename().string()] = test::TempDir::read(e.path().string());
        return all;
    };
    const auto restored = documentsOf(copy);
    const auto before = documents();
    ASSERT_NE(restored, before);

    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::freopen(elsewhere.file("out").c_str(), "w", stdout);
        std::freopen(elsewhere.file("err").c_str(), "w", stderr);
        ::setenv("LD_PRELOAD", TALLIVANT_KILL_AT_RENAME, 1);
        ::setenv("TALLIVANT_TEST_KILL_AT_RENAME", "2", 1);
        ::execl(TALLIVANT_CLI_PATH, "tallivant", "--data", dir.path().c_str(), "--today", "2026-03-10", "restore",
                backup.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the tool was not stopped: " << test::TempDir::read(elsewhere.file("err"));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    // Killed mid-way: one document renamed, the others still waiting beside the record.
    const auto killed = documents();
    EXPECT_TRUE(killed.contains("tallivant.commit"));
    int waiting = 0, changed = 0;
    for (const auto& [name, bytes] : killed) {
        if (name.ends_with(".json.json.tmp")) ++waiting;
        if (name.ends_with(".json.json") && before.at(name) != bytes) ++changed;
    }
    EXPECT_LE(changed, 1); // the first of the documents, when the restore changes it
    EXPECT_GT(waiting, 0);

    Result list = run({"list", "employees"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.err, "");
    EXPECT_EQ(documents(), restored);
    EXPECT_EQ(list.out.find("Zed"), std::string::npos);
}
#endif

} // namespace
} // namespace tallivant::cli

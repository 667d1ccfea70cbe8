// Where the tool's outputs go: a file is replaced whole, while what cannot or must not be replaced
// (a device, a pipe, a read-only file, a folder) is written directly or refused.
#include "cli_fixture.h"

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tallivant::cli {
namespace {

// Every test starts from the sample company and writes to a scratch folder of its own, `out`, so
// the scan for leftovers looks only at what the exports put there.
class OutputPaths : public CliFixture {
protected:
    test::TempDir out;

    // A failed assertion here makes GoogleTest skip the test body, so no test compares against an
    // export of missing data.
    void SetUp() override { ASSERT_EQ(run({"sample"}).status, 0); }
    std::string exported() { return run({"export", "employees"}).out; }
    // Uses lstat rather than stat, so a link reports itself and not its target; the link case
    // depends on that. If the call fails, the zeroed struct yields mode 0, which matches none of
    // the file type checks.
    static mode_t modeOf(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st.st_mode;
    }
};

TEST_F(OutputPaths, EachKindOfPathIsWrittenOrRefusedAsItShouldBe) {
    // The text sent to standard output is the reference for the file contents below. It must not
    // be empty, or an export that wrote nothing would pass.
    const std::string csv = exported();
    ASSERT_FALSE(csv.empty());
    struct Case {
        const char* name;
        // Called inside the loop, just before the tool runs, so each path is set up in its turn.
        // The cases share one folder and therefore need distinct names.
        std::function<std::string()> make; // gives the path to write
        int status;
        std::string message;                                          // part of stderr when refused
        std::function<void(const std::string&, const Result&)> check; // the path afterwards
    };
    const std::vector<Case> cases = {
        {"a new file", [&] { return out.file("new.csv"); }, 0, "",
         [&](const std::string& p, const Result&) { EXPECT_EQ(test::TempDir::read(p), csv); }},
        {"a private file keeps its permissions",
         [&] {
             const std::string p = out.file("private.csv");
             test::TempDir::write(p, "old");
             ::chmod(p.c_str(), 0600);
             return p;
         },
         0, "",
         [&](const std::string& p, const Result&) {
             EXPECT_EQ(test::TempDir::read(p), csv);
             EXPECT_EQ(modeOf(p) & 0777, 0600u);
         }},
        {"a read-only file",
         [&] {
             // Renaming over a file needs write permission on the folder, not on the file, so mode
             // 0444 alone would not stop a replacement. The tool has to notice it and refuse.
             const std::string p = out.file("readonly.csv");
             test::TempDir::write(p, "keep me");
             ::chmod(p.c_str(), 0444);
             return p;
         },
         1, "readonly.csv is read-only, so it was not replaced.",
         [&](const std::string& p, const Result&) {
             EXPECT_EQ(test::TempDir::read(p), "keep me");
             EXPECT_EQ(modeOf(p) & 0777, 0444u);
         }},
        {"a folder",
         [&] {
             const std::string p = out.file("folder");
             std::filesystem::create_directory(p);
             return p;
         },
         1, "folder is a folder. Choose a file name.",
         [&](const std::string& p, const Result&) { EXPECT_TRUE(S_ISDIR(modeOf(p))); }},
        {"a link to a file: the file is replaced, the link stays",
         [&] {
             const std::string p = out.file("link.csv");
             test::TempDir::write(out.file("target.csv"), "old");
             std::filesystem::create_symlink(out.file("target.csv"), p);
             return p;
         },
         0, "",
         [&](const std::string& p, const Result&) {
             // A rename onto the link's own path would fail both checks: the link would become a
             // regular file and the target would still hold "old".
             EXPECT_TRUE(S_ISLNK(modeOf(p)));
             EXPECT_EQ(test::TempDir::read(out.file("target.csv")), csv);
         }},
        {"/dev/null", [] { return std::string("/dev/null"); }, 0, "",
         [](const std::string& p, const Result&) { EXPECT_TRUE(S_ISCHR(modeOf(p))); }},
        {"- is the standard output", [] { return std::string("-"); }, 0, "",
         [&](const std::string&, const Result& r) { EXPECT_EQ(r.out, csv); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string path = k.make();
        Result r = run({"export", "employees", "--csv", path});
        EXPECT_EQ(r.status, k.status) << r.err;
        if (!k.message.empty()) {
            EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
        }
        k.check(path, r);
        // Scanned after every case, so a leftover temporary file is reported under the case that
        // first left it.
        for (const auto& e : std::filesystem::directory_iterator(out.path()))
            EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
    }
}

// A FIFO is written into, for whoever reads the other end; it is never renamed over.
TEST_F(OutputPaths, AFifoIsWrittenIntoAndStaysAFifo) {
    const std::string csv = exported();
    const std::string fifo = out.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::string received;
    // The reader must be running before the tool starts, because opening a FIFO for writing
    // normally blocks until the other end is open. Its loop ends when read returns 0, once the
    // writer has closed.
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            received.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
    });
    Result r = run({"report", "payroll-this-month", "--csv", fifo});
    // Joining first makes `received` complete and keeps the two threads from touching it at once.
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(S_ISFIFO(modeOf(fifo)));
    EXPECT_NE(received.find("Employee"), std::string::npos) << received;
}

// /dev/stdout of the real tool, read through a pipe: the report arrives, and no temporary file is
// tried in /dev.
TEST_F(OutputPaths, DevStdoutOfTheRealToolIsItsOutput) {
    // Standard error is merged into the pipe, so even a stray warning breaks the exact comparison
    // below.
    const std::string command = std::string(TALLIVANT_CLI_PATH) + " --data '" + dir.path() +
                                "' --today 2026-03-10 export employees --csv /dev/stdout 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string received;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        received.append(buffer, n);
    // The loop has read to the end of the output before this, so closing the pipe cannot cut the
    // tool off. The result is 0 only if the command exited with 0.
    EXPECT_EQ(::pclose(pipe), 0) << received;
    EXPECT_EQ(received, exported());
}

} // namespace
} // namespace tallivant::cli

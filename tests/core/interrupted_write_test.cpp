#include "core/document_folder.h"
#include "support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tallivant {
namespace {

using test::TempDir;

// Two large, different documents of different lengths, so that a torn or truncated file cannot
// pass for either.
std::string bigDocument(char fill, std::size_t size) {
    std::string s = "[";
    while (s.size() + 40 < size) {
        s += "{\"id\":\"";
        s.append(24, fill);
        s += "\",\"n\":";
        s += std::to_string(s.size());
        s += "},";
    }
    s.back() = ']';
    return s;
}

// A child process keeps replacing one document, alternating between A and B, and is killed at a
// random moment. Whatever moment the kill hits, the document must be exactly A or exactly B.
TEST(InterruptedWrite, KilledWriterLeavesExactlyOneWholeVersion) {
    TempDir dir;
    const std::string a = bigDocument('a', 1 << 20);
    const std::string b = bigDocument('b', (1 << 20) + 4099);
    {
        DocumentFolder folder("tallivant", dir.path());
        folder.writeText("employees.json", a);
    }

    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> pause(100, 3000); // microseconds
    int iterations = 0, sawA = 0, sawB = 0, sawTemporary = 0;
    // Some 4 seconds of kills; on a busy machine, longer until kills have landed both between and
    // inside writes, since a test that saw only one kind proves nothing.
    const auto start = std::chrono::steady_clock::now();
    const auto goOn = [&] {
        const auto spent = std::chrono::steady_clock::now() - start;
        if (iterations < 300 && spent < std::chrono::seconds(4)) return true;
        return (sawA == 0 || sawB == 0 || sawTemporary == 0) && spent < std::chrono::seconds(40);
    };
    for (; goOn(); ++iterations) {
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(done[0]);
            DocumentFolder folder("tallivant", dir.path());
            for (bool useB = iterations % 2 == 0;; useB = !useB) {
                folder.writeText("employees.json", useB ? b : a);
                if (::write(done[1], "w", 1) != 1) ::_exit(1); // one byte per finished write
            }
        }
        ::close(done[1]);
        // Every fourth time, let one write (of B) finish first, so that the document gets replaced
        // however slow the machine is today; then kill at a random moment.
        if (iterations % 4 == 0) {
            char c;
            ASSERT_EQ(::read(done[0], &c, 1), 1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(done[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own";

        const std::string now = TempDir::read(dir.file("employees.json.json"));
        if (now == a)
            ++sawA;
        else if (now == b)
            ++sawB;
        else
            FAIL() << "iteration " << iterations << ": torn document of " << now.size() << " bytes";
        if (TempDir::exists(dir.file("employees.json.json.tmp"))) ++sawTemporary;
    }
    std::cout << "[          ] " << iterations << " kills: " << sawA << " A, " << sawB << " B, " << sawTemporary
              << " with a temporary left\n";
    // Kills must have landed both between and inside writes, or the test proved nothing.
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);
    EXPECT_GT(sawTemporary, 0);

    DocumentFolder folder("tallivant", dir.path());
    folder.recoverInterruptedWrites();
    EXPECT_FALSE(TempDir::exists(dir.file("employees.json.json.tmp")));
    EXPECT_TRUE(folder.readText("employees.json") == a || folder.readText("employees.json") == b);
}

} // namespace
} // namespace tallivant

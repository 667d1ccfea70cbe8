/*
 * Checks the comparison of version numbers and the request to a download site for a newer one,
 * with a small HTTP server on loopback as the site. The server answers from a map of paths on its
 * own thread and counts the requests for each path, so a test can tell an answer that was turned
 * down from a question that was never sent. The fixture builds a new server for each test and
 * hands out an UpdateSite that points to it.
 */
#include "l10n/update_check.h"
#include "support/loopback_listener.h"

#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tallivant::l10n {
namespace {

TEST(IsNewerVersionTest, ComparesTheFirstThreeNumbers) {
    // The expected results below are relative to this version and must be worked out again when it
    // changes.
    EXPECT_EQ(runningVersion(), "1.0.3");
    struct Case {
        const char* offered;
        bool newer;
    };
    // Parts compare as numbers: 1.0.10 is newer because 10 is more than 3, though as text it would
    // sort first. A missing part counts as zero, so 1.1 beats 1.0.3, and a fourth number or a
    // build suffix changes nothing.
    const Case cases[] = {
        {"1.0.4", true},   {"1.0.3", false},     {"1.0.3+12", false}, {"1.1", true},    {"1.0.2", false},
        {"0.9.9", false},  {"2.0.0-beta", true}, {"v1.0.4", false},   {"1.0.10", true}, {"1.0.3.9", false},
        {"1.0.4+1", true}, {"", false},          {"garbage", false},  {"10", true},     {"1.-1.9", true},
        {"01.0.4", true},  {"1..4", true},       {"1.0.+5", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNewerVersion(c.offered), c.newer) << c.offered;
}

// A download site on loopback: each path has its answer, given after an optional delay.
class DownloadSite {
public:
    struct Answer {
        std::string status = "200 OK";
        std::string type = "text/plain";
        std::string body;
        std::chrono::milliseconds delay{0};
    };

    explicit DownloadSite(std::map<std::string, Answer> answers)
        : m_answers(std::move(answers))
        , m_thread([this] { serve(); }) {}
    // serve() looks at the flag between its waits, so the join returns soon after. Destroying a
    // thread that was not joined would end the program.
    ~DownloadSite() {
        m_stop = true;
        m_thread.join();
    }
    // The final slash is needed: file names such as "newer.version" are appended directly.
    std::string downloads() const { return "http://127.0.0.1:" + std::to_string(m_listen.port()) + "/downloads/"; }
    // The server thread writes the same map, hence the lock. A path nobody asked for is added with
    // 0, which is why this method cannot be const.
    int requests(const std::string& path) {
        std::lock_guard lock(m_mutex);
        return m_requests[path];
    }

private:
    test::LoopbackListener m_listen;
    std::map<std::string, Answer> m_answers;
    std::mutex m_mutex;
    std::map<std::string, int> m_requests;
    std::atomic<bool> m_stop{false};
    // Declared last because the thread starts in the constructor and uses the members above, which
    // must exist by then.
    std::thread m_thread;

    // Handles one connection at a time, so a delayed answer also holds up the requests behind it.
    void serve() {
        while (!m_stop) {
            const int fd = m_listen.accept(std::chrono::milliseconds(50));
            // No connection came within 50 ms: go round again to look at m_stop.
            if (fd < 0) continue;
            std::string in;
            char buf[4096];
            // The request may arrive in pieces, so read on until the blank line that ends its
            // headers, or until the client closes or an error occurs.
            while (in.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                in.append(buf, static_cast<std::size_t>(n));
            }
            // "GET /downloads/x.version HTTP/1.1"
            const std::size_t start = in.find(' ') + 1;
            // For the line above, start is 4 and the next space is at 24, which gives the 20
            // characters of the path. An empty request gives start 0, since npos + 1 wraps round,
            // and an empty path that ends in a 404.
            const std::string path = in.substr(start, in.find(' ', start) - start);
            {
                // Counted before the answer goes out, so a client that has its answer can rely on
                // the count, and one that gives up early is counted too.
                std::lock_guard lock(m_mutex);
                ++m_requests[path];
            }
            auto it = m_answers.find(path);
            Answer answer = it != m_answers.end() ? it->second : Answer{"404 Not Found", "text/plain", "no", {}};
            // Sleeps in steps of 20 ms so that the destructor need not sit out the whole delay.
            for (auto waited = std::chrono::milliseconds(0); waited < answer.delay && !m_stop;
                 waited += std::chrono::milliseconds(20))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // The length counts bytes, including the zero byte in the binary answer. MSG_NOSIGNAL
            // keeps a client that has already hung up from ending the test program with SIGPIPE.
            const std::string out = "HTTP/1.1 " + answer.status + "\r\nContent-Type: " + answer.type +
                                    "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                                    "\r\nConnection: close\r\n\r\n" + answer.body;
            ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
            ::close(fd);
        }
    }
};

class UpdateCheckTest : public ::testing::Test {
protected:
    // The moved, broken and slow answers carry 1.0.9, which is newer than the running 1.0.3, so
    // only the status or the time limit can rule them out. The binary body needs its length of 8
    // spelled out, because its sixth byte is zero and would otherwise end the string.
    DownloadSite site{{
        {"/downloads/newer.version", {"200 OK", "text/plain", "1.0.4\n", {}}},
        {"/downloads/same.version", {"200 OK", "text/plain", "1.0.3+12", {}}},
        {"/downloads/latin.version", {"200 OK", "text/plain; charset=ISO-8859-1", " 1.2.0\r\n", {}}},
        {"/downloads/moved.version", {"302 Found", "text/plain", "1.0.9", {}}},
        {"/downloads/broken.version", {"500 Internal Server Error", "text/plain", "1.0.9", {}}},
        {"/downloads/slow.version", {"200 OK", "text/plain", "1.0.9", std::chrono::milliseconds(900)}},
        // Numbers inside bytes that are no text.
        {"/downloads/binary.version", {"200 OK", "application/octet-stream", std::string("9.9.9\0\xff\xfe", 8), {}}},
        {"/downloads/once.version", {"200 OK", "text/plain", "1.1", {}}},
    }};

    UpdateSite local(std::chrono::milliseconds limit = std::chrono::milliseconds(6000)) const {
        return UpdateSite{site.downloads(), limit, true};
    }
};

TEST_F(UpdateCheckTest, OnlyANewerVersionFromAPlainAnswerIsOffered) {
    struct Case {
        const char* appId;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"newer", "1.0.4"},      {"same", std::nullopt},   {"latin", "1.2.0"},       {"missing", std::nullopt},
        {"moved", std::nullopt}, {"broken", std::nullopt}, {"binary", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(askForNewerVersion(local(), c.appId), c.expected) << c.appId;
        // Exactly one request shows that the answer itself was turned down, and that it was not
        // asked for again.
        EXPECT_EQ(site.requests(std::string("/downloads/") + c.appId + ".version"), 1) << c.appId;
    }
}

TEST_F(UpdateCheckTest, GivesUpAtTheTimeLimit) {
    // The program waits 6 seconds; a shorter limit shows the same rule without the wait.
    EXPECT_EQ(downloadSite().timeLimit, std::chrono::seconds(6));
    // The site answers after 900 ms: a check that waited for it would offer 1.0.9.
    EXPECT_EQ(askForNewerVersion(local(std::chrono::milliseconds(200)), "slow"), std::nullopt);
    // With time enough the same answer is taken.
    EXPECT_EQ(askForNewerVersion(local(std::chrono::milliseconds(5000)), "slow"), "1.0.9");
}

TEST_F(UpdateCheckTest, AsksOncePerRunAndOnlyWhereAnInstallerExistsOverHttps) {
    std::shared_future<std::optional<std::string>> first = checkForUpdate("once", local());
    // The second call comes before the first result is read, so it may meet a check still under
    // way; it must share that one and not start its own.
    std::shared_future<std::optional<std::string>> again = checkForUpdate("once", local());
    EXPECT_EQ(first.get(), "1.1");
    EXPECT_EQ(again.get(), "1.1");
    EXPECT_EQ(site.requests("/downloads/once.version"), 1);

    // The same site offers 1.0.4 for this id, so the flag alone makes the difference.
    UpdateSite noInstaller = local();
    noInstaller.installerExists = false;
    EXPECT_EQ(askForNewerVersion(noInstaller, "newer"), std::nullopt);
    EXPECT_EQ(site.requests("/downloads/newer.version"), 0);

    // Plain http reaches this computer only; the site itself is https.
    EXPECT_EQ(askForNewerVersion(UpdateSite{"http://example.com/downloads/", std::chrono::seconds(6), true}, "newer"),
              std::nullopt);
    // rfind from position 0 can match only at the start, so this is a test for the prefix.
    EXPECT_EQ(downloadSite().downloads.rfind("https://", 0), 0u);
    EXPECT_EQ(installerLink(downloadSite(), "tallivant"), downloadSite().downloads + "tallivant-setup.exe");
}

} // namespace
} // namespace tallivant::l10n

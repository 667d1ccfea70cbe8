// The light `tallivant` and the full program it hands printing and sync over to, both run as
// built.
#include "support/temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace tallivant::cli {
namespace {

struct Output {
    int status = -1;
    std::string out; // standard output and error together
};

Output runShell(const std::string& command) {
    Output result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.out.append(buffer, n);
    const int wait = ::pclose(pipe);
    result.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return result;
}

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

class LightTool : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string tool(const std::string& program = TALLIVANT_CLI_PATH) const {
        return quoted(program) + " --data " + quoted(dir.path()) + " --today 2026-03-10 ";
    }
};

TEST_F(LightTool, LoadsNoneOfThePrintingOrSyncLibraries) {
    const Output light = runShell("ldd " + quoted(TALLIVANT_CLI_PATH));
    ASSERT_EQ(light.status, 0) << light.out;
    for (const char* library : {"libQt6", "libcurl", "libsecret", "libssl", "libcrypto", "libdbus", "libglib"})
        EXPECT_EQ(light.out.find(library), std::string::npos) << library << " in\n" << light.out;
    // The full program does load them: the check above looks at the right kind of output.
    const Output full = runShell("ldd " + quoted(TALLIVANT_FULL_CLI_PATH));
    EXPECT_NE(full.out.find("libQt6Gui"), std::string::npos) << full.out;
}

TEST_F(LightTool, ListsAndRunsEveryCommandAsTheFullProgramDoes) {
    const Output lightUsage = runShell(quoted(TALLIVANT_CLI_PATH) + " --help");
    const Output fullUsage = runShell(quoted(TALLIVANT_FULL_CLI_PATH) + " --help");
    EXPECT_EQ(lightUsage.status, 0);
    EXPECT_EQ(lightUsage.out, fullUsage.out);

    ASSERT_EQ(runShell(tool() + "sample").status, 0);
    // Handed over: the full program's answer and exit status, for a reading and a writing command,
    // a usage error included.
    struct Case {
        const char* args;
        int status;
        const char* shows;
    };
    const Case cases[] = {
        {"sync status", 0, "\"on\":false"},
        {"sync now", 1, "Sync is off"},
        {"payslip EMP-0001 this", 2, "payslip needs --pdf FILE"},
        {"report payroll-this-month --pdf ", 0, ""},
    };
    for (const Case& c : cases) {
        std::string args = c.args;
        if (args.ends_with("--pdf ")) args += quoted(dir.file("payroll.pdf"));
        const Output light = runShell(tool() + args);
        const Output full = runShell(tool(TALLIVANT_FULL_CLI_PATH) + args);
        EXPECT_EQ(light.status, c.status) << args << "\n" << light.out;
        EXPECT_EQ(light.out, full.out) << args;
        EXPECT_NE(light.out.find(c.shows), std::string::npos) << args << "\n" << light.out;
    }
    EXPECT_TRUE(test::TempDir::exists(dir.file("payroll.pdf")));
}

TEST_F(LightTool, AMissingFullProgramIsSaidPlainly) {
    // The light tool alone in a folder, as after a broken installation.
    const std::string alone = dir.file("tallivant");
    std::filesystem::copy_file(TALLIVANT_CLI_PATH, alone);
    const Output handed = runShell(tool(alone) + "sync status");
    EXPECT_EQ(handed.status, 1);
    EXPECT_EQ(handed.out,
              "The part of Tallivant that prints and syncs (tallivant-full) is missing. Install Tallivant again.\n");
    // What it runs itself still works.
    EXPECT_EQ(runShell(tool(alone) + "list employees").status, 0);
}

} // namespace
} // namespace tallivant::cli

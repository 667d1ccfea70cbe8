#include "cli.h"
#include "core/errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

// The light tool. Printing loads Qt, and sync loads libcurl, libsecret and OpenSSL: some eighty
// libraries that the dynamic loader would map and relocate for every command, doubling the time
// of a quick `list` and more than quadrupling its memory, though most commands need none of them.
// This program leaves them out and runs the full program in its place for the commands that do.

namespace tallivant::cli {
namespace {

int runsInTheFullProgram(Invocation&) {
    throw std::logic_error("this command is handed over to the full program before it is run");
}

bool wantsPdf(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& a) { return a == "--pdf" || a.starts_with("--pdf="); });
}

std::filesystem::path fullProgram() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const std::filesystem::path folder = self.parent_path();
    // Beside this tool in the build tree; in the package's private folder once installed.
    for (const std::filesystem::path& candidate :
         {folder / "tallivant-full", folder / TALLIVANT_FULL_PROGRAM_FROM_BINDIR})
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    return {};
}

} // namespace

std::vector<CommandInfo> printAndSyncCommands() {
    // The lines the full program lists for these commands; a test compares the two usage texts.
    return {
        {"payslip", "payslip EMP_ID this|last --pdf FILE", runsInTheFullProgram},
        {"payslips", "payslips this|last (--pdf FILE | --folder DIR [--replace]) [--password-stdin]",
         runsInTheFullProgram},
        {"sync",
         "sync on --server URL [--password-stdin] [--new-password] (asks for the password and the account key) | sync "
         "now | sync off | sync status | sync conflicts | sync use-mine KEY | sync dismiss KEY | sync reassign "
         "MISSING_ID TO_ID | sync delete-orphans MISSING_ID",
         runsInTheFullProgram, Access::write},
    };
}

std::optional<int> handOver(const std::vector<std::string>& argv, const std::string& command,
                            const std::vector<std::string>& args) {
    static const std::vector<CommandInfo> handed = printAndSyncCommands();
    const bool listed =
        std::any_of(handed.begin(), handed.end(), [&](const CommandInfo& c) { return c.name == command; });
    if (!listed && !(command == "report" && wantsPdf(args))) return std::nullopt;

    const std::filesystem::path program = fullProgram();
    if (program.empty())
        throw UserError("The part of Tallivant that prints and syncs (tallivant-full) is missing. Install Tallivant "
                        "again.");
    std::vector<char*> list;
    list.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : argv)
        list.push_back(const_cast<char*>(a.c_str()));
    list.push_back(nullptr);
    // The full program takes this process's place: the same standard streams, the same exit status.
    ::execv(program.c_str(), list.data());
    throw UserError("Cannot start " + program.string() + ": " + std::strerror(errno));
}

void writeReportPdf(const AppController&, const ReportDef&, const ReportTable&, const std::string&, std::ostream&) {
    throw std::logic_error("a report with --pdf is handed over to the full program before it is run");
}

} // namespace tallivant::cli

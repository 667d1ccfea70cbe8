#pragma once

#include "core/controller.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tallivant::cli {

// The command line was wrong: exit status 2 with the message and the usage text.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Invocation {
    AppController& controller;
    std::vector<std::string> args; // after the command name
    std::ostream& out;
    std::ostream* err = nullptr; // notes beside the output; none: they are dropped
};

using Command = std::function<int(Invocation&)>;

// Whether a command changes the data folder. Writing commands hold the folder's lock while they
// run; reading ones need no lock and work on a folder they cannot write.
enum class Access { read, write, writeWithArguments };

struct CommandInfo {
    std::string name;
    std::string usage;
    Command run;
    Access access = Access::read;
    // The tables a reading command needs, when it needs fewer than all (loading is most of a run).
    std::function<std::vector<std::string>(const AppDefinition&, const std::vector<std::string>& args)> tables =
        nullptr;
};

// Every command the tool knows, in the order the usage text lists them.
const std::vector<CommandInfo>& commands();
std::string usageText();

// Runs the tool: parses the global options, opens the data folder and runs the command. With
// `leaveForExit` the loaded data is not freed (the process is about to end; freeing a big store
// takes longer than the command).
int run(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err, bool leaveForExit = false);

// Text for a terminal: control characters (ESC, CR and the like) become U+FFFD instead of
// reaching the terminal.
std::string terminalText(std::string_view text);

// Shared helpers of the commands.
const TableDef& tableArg(const AppController& c, const std::string& key);
const Record& recordArg(const AppController& c, const TableDef& table, const std::string& id);
// KEY=VALUE pairs, each VALUE read the way the record form reads what is typed into that field.
RecordMap readAssignments(const AppController& c, const std::vector<FieldDef>& fields,
                          const std::vector<std::string>& pairs, bool allowNumber = false);
void expectArgs(const Invocation& inv, std::size_t min, std::size_t max);
std::string recordLine(const Record& record);

// The records commands: list, show, add, edit, delete, settings.
std::vector<CommandInfo> recordCommands();
// The declaration's own operations: sample data, dashboard, app and record actions.
std::vector<CommandInfo> appCommands();
// Reports, CSV export, backup and restore.
std::vector<CommandInfo> exchangeCommands();
// Import from CSV and XLSX files: preview, import.
std::vector<CommandInfo> importCommands();
// Printed documents saved as PDF files: the payslip (reports take --pdf).
std::vector<CommandInfo> pdfCommands();
void writeReportPdf(const AppController& c, const ReportDef& report, const ReportTable& table, const std::string& file,
                    std::ostream& out);
// Saves a file the user named; "-" is the standard output (`out`).
void saveOutput(const std::string& file, std::string_view bytes, std::ostream& out);
// Turning sync on and off, running it, its status.
std::vector<CommandInfo> syncCommands();

// The commands that need the printing (Qt) or the sync libraries (libcurl, libsecret, OpenSSL).
// Two programs define them: the full program runs them itself, while the light tool, which loads
// none of those libraries, lists them and hands such runs over to the full program.
std::vector<CommandInfo> printAndSyncCommands();
// Called once the command is known and before the data folder is opened: the exit status of the
// full program when it ran this command line in this process's place, none when this program runs
// it. `argv` is the whole command line, `command` and `args` the command and what follows it.
std::optional<int> handOver(const std::vector<std::string>& argv, const std::string& command,
                            const std::vector<std::string>& args);

} // namespace tallivant::cli

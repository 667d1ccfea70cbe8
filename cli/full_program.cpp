#include "cli.h"

// The full program: it holds the printing and sync commands and runs every command itself.

namespace tallivant::cli {

std::vector<CommandInfo> printAndSyncCommands() {
    std::vector<CommandInfo> all = pdfCommands();
    for (CommandInfo& c : syncCommands())
        all.push_back(std::move(c));
    return all;
}

std::optional<int> handOver(const std::vector<std::string>&, const std::string&, const std::vector<std::string>&) {
    return std::nullopt;
}

} // namespace tallivant::cli

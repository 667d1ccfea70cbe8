#include "cli.h"
#include "core/errors.h"
#include "core/json.h"
#include "exchange/import_rows.h"

#include <ostream>

namespace tallivant::cli {

namespace {

// A refused file is a message for the user like any other refusal: stderr, exit status 1.
template <typename F> auto refusalsAsUserErrors(F&& work) {
    try {
        return work();
    } catch (const ImportError& e) {
        throw UserError(e.what());
    }
}

int previewCommand(Invocation& inv) {
    expectArgs(inv, 1, 1);
    const ImportTable table = refusalsAsUserErrors([&] { return readImportPath(inv.args[0]); });
    // Written a row at a time: a big file prints a lot, and none of it needs to be held at once.
    std::string out = "{\"keys\":[";
    for (std::size_t k = 0; k < table.keys.size(); ++k) {
        if (k > 0) out += ',';
        appendJsonString(out, table.keys[k]);
    }
    out += "],\"rows\":[";
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        out += r > 0 ? ",{" : "{";
        for (std::size_t k = 0; k < table.keys.size(); ++k) {
            if (k > 0) out += ',';
            appendJsonString(out, table.keys[k]);
            out += ':';
            appendJsonString(out, table.value(r, k));
        }
        out += '}';
        if (out.size() > (1 << 20)) {
            inv.out << out;
            out.clear();
        }
    }
    out += "]}\n";
    inv.out << out;
    return 0;
}

int importCommand(Invocation& inv) {
    expectArgs(inv, 2, 2);
    const TableDef& table = tableArg(inv.controller, inv.args[0]);
    const std::string message =
        refusalsAsUserErrors([&] { return importFromPath(inv.controller, table, inv.args[1]); });
    inv.out << terminalText(message) << "\n";
    return 0;
}

// The file alone decides what preview prints: no table is loaded.
std::vector<std::string> noTables(const AppDefinition&, const std::vector<std::string>&) {
    return {""};
}

} // namespace

std::vector<CommandInfo> importCommands() {
    return {
        {"preview", "preview FILE", previewCommand, Access::read, noTables},
        {"import", "import TABLE FILE", importCommand, Access::write},
    };
}

} // namespace tallivant::cli

/*
 * Reads a file into rows, matches its columns to a table's fields, and either prints the outcome
 * as JSON or stores the records. Table preview and import share the path importArgs,
 * readImportPath, importChoices, so the same arguments lead to the same choices in both. A preview
 * of a file alone skips the matching and prints the rows as read. After an import the stored
 * records are handed to the import history, which undo-import then works from.
 */
#include "cli.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/json.h"
#include "exchange/import_history.h"
#include "exchange/import_rows.h"

#include <ostream>

namespace tallivant::cli {

namespace {

// A refused file is a message for the user like any other refusal: stderr, exit status 1.
template <typename F> auto refusalsAsUserErrors(F&& work) {
    // Only ImportError is turned into a UserError; any other exception passes through unchanged.
    try {
        return work();
    } catch (const ImportError& e) {
        throw UserError(e.what());
    }
}

// Rows of a file the table preview shows; the problems cover every row.
constexpr std::size_t kPreviewRows = 20;

// TABLE FILE [--map "HEADER=field"]... [--keep-duplicates]: the table, the file, and the choices made
// from the automatic matching and the options.
struct ImportArgs {
    // Set by importArgs before it returns, so the users of the struct dereference it unchecked. It
    // points at a table of the controller's definition and owns nothing.
    const TableDef* table = nullptr;
    std::string file;
    std::vector<std::pair<std::string, std::string>> map; // header, field ("" for none)
    bool keepDuplicates = false;
};

ImportArgs importArgs(const Invocation& inv) {
    ImportArgs out;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < inv.args.size(); ++i) {
        const std::string& arg = inv.args[i];
        if (arg == "--keep-duplicates") {
            out.keepDuplicates = true;
        } else if (arg == "--map") {
            if (i + 1 >= inv.args.size()) throw UsageError("--map needs HEADER=field");
            const std::string& pair = inv.args[++i];
            // The last "=" splits, so a header may contain one: "Rate=net=price" maps the column
            // "Rate=net" to the field "price".
            const auto eq = pair.rfind('=');
            if (eq == std::string::npos) throw UsageError("--map needs HEADER=field, not " + pair);
            out.map.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
        } else {
            positional.push_back(arg);
        }
    }
    // A mistyped option lands among the positional arguments, so "staff a.csv --keep" counts three
    // and stops here. The check also has to come before positional[0] and positional[1] are read.
    if (positional.size() != 2) throw UsageError("expected TABLE FILE");
    out.table = &tableArg(inv.controller, positional[0]);
    out.file = positional[1];
    return out;
}

// The automatic matching with the --map pairs applied in order. A header is found as written or by
// its key; a field by its key or English label; an empty field (or "-") stops the column's import.
ImportChoices importChoices(const ImportArgs& args, const ImportTable& rows) {
    ImportChoices choices = defaultChoices(*args.table, rows);
    choices.skipDuplicates = !args.keepDuplicates;
    for (const auto& [header, field] : args.map) {
        std::optional<std::size_t> column;
        // Exact matches are tried over all columns first. The looser pass below runs only when
        // none was found, so a column that merely shares the key form cannot win over one written
        // exactly as typed. Within a pass the first match counts.
        for (std::size_t c = 0; c < rows.keys.size() && !column; ++c)
            if (rows.keys[c] == header || rows.header(c) == header) column = c;
        for (std::size_t c = 0; c < rows.keys.size() && !column; ++c)
            if (rows.keys[c] == keyForm(header)) column = c;
        // A UserError and not a UsageError: whether the column exists depends on the file's
        // content, not on the form of the command line.
        if (!column) throw UserError("The file has no column " + header + ".");
        // Stays empty for "" and "-", and setColumnField then gets no field for the column. A
        // field name that matches nothing is refused instead, so a typing error cannot silently
        // drop a column.
        std::optional<std::size_t> target;
        if (!field.empty() && field != "-") {
            const auto& fields = args.table->fields;
            for (std::size_t f = 0; f < fields.size() && !target; ++f)
                if (fields[f].key == field || keyForm(fields[f].label) == keyForm(field)) target = f;
            if (!target) throw UserError("The " + args.table->key + " table has no field " + field + ".");
        }
        setColumnField(choices.mapping, *column, target);
    }
    return choices;
}

const char* problemKind(ImportProblemKind kind) {
    // There is no default case, so a compiler that checks enum switches can point out a kind added
    // later. The refused kind breaks out to the return at the end.
    switch (kind) {
    case ImportProblemKind::missing:
        return "missing";
    case ImportProblemKind::notANumber:
        return "not a number";
    case ImportProblemKind::notADate:
        return "not a date";
    case ImportProblemKind::notFound:
        return "not found";
    case ImportProblemKind::notAnOption:
        return "not an option";
    case ImportProblemKind::refused:
        break;
    }
    return "refused";
}

// The matching, the first rows as they would be stored, every problem and every duplicate.
int tablePreview(Invocation& inv) {
    const ImportArgs args = importArgs(inv);
    const ImportTable rows = refusalsAsUserErrors([&] { return readImportPath(args.file); });
    const ImportChoices choices = importChoices(args, rows);
    const ImportPreview preview = previewImport(inv.controller, *args.table, rows, choices, kPreviewRows);
    const TableDef& table = *args.table;
    // The JSON is put together by hand: text from the file or the store must go through
    // appendJsonString or encodeObject to be quoted and escaped, while numbers are appended
    // directly.
    std::string out = "{\"columns\":[";
    for (std::size_t c = 0; c < rows.keys.size(); ++c) {
        if (c > 0) out += ',';
        out += "{\"header\":";
        appendJsonString(out, rows.header(c));
        out += ",\"field\":";
        // A column that is not imported is still listed, with null as its field.
        if (auto f = fieldOfColumn(choices.mapping, c))
            appendJsonString(out, table.fields[*f].key);
        else
            out += "null";
        out += '}';
    }
    out += "],\"rows\":[";
    for (std::size_t i = 0; i < preview.rows.size(); ++i) {
        const PreviewRow& row = preview.rows[i];
        if (i > 0) out += ',';
        // A duplicate is left out only while duplicates are skipped: with --keep-duplicates
        // skipDuplicates is false, so the same row is reported as "new". A skipped row says
        // "skipped" even when it is a duplicate as well.
        const bool left = row.skipped || (row.duplicate && choices.skipDuplicates);
        out += "{\"row\":" + std::to_string(row.row) + ",\"status\":";
        appendJsonString(out, row.skipped ? "skipped" : left ? "duplicate" : "new");
        out += ",\"values\":" + encodeObject(row.record.values) + '}';
    }
    out += "],\"problems\":[";
    for (std::size_t i = 0; i < preview.problems.size(); ++i) {
        const ImportProblem& p = preview.problems[i];
        if (i > 0) out += ',';
        out += "{\"row\":" + std::to_string(p.row) + ",\"field\":";
        if (p.field.empty())
            out += "null";
        else
            appendJsonString(out, p.field);
        out += ",\"kind\":";
        appendJsonString(out, problemKind(p.kind));
        out += ",\"cell\":";
        appendJsonString(out, p.cell);
        out += ",\"problem\":";
        appendJsonString(out, p.problem);
        out += '}';
    }
    out += "],\"duplicates\":[";
    for (std::size_t i = 0; i < preview.duplicates.size(); ++i) {
        const ImportDuplicate& d = preview.duplicates[i];
        if (i > 0) out += ',';
        out += "{\"row\":" + std::to_string(d.row) + ",\"id\":";
        appendJsonString(out, d.id);
        out += ",\"title\":";
        // The id is looked up in the store, so the title shown is that of the record already
        // there, not of the file's row.
        appendJsonString(out, inv.controller.recordTitle(inv.controller.store().find(table.key, d.id)));
        out += '}';
    }
    out += "],\"import\":" + std::to_string(preview.toImport) + "}\n";
    inv.out << out;
    return 0;
}

int previewCommand(Invocation& inv) {
    // Options count too, so a file name followed by --keep-duplicates takes the table form and is
    // refused there for lacking a table.
    if (inv.args.size() >= 2) return tablePreview(inv);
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
        // Checked after a whole row, so the buffer can pass 1,048,576 bytes by up to one row. What
        // is left at the end goes out with the closing brackets.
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
    const ImportArgs args = importArgs(inv);
    const ImportTable rows = refusalsAsUserErrors([&] { return readImportPath(args.file); });
    const ImportChoices choices = importChoices(args, rows);
    const ImportResult result = importRows(inv.controller, *args.table, rows, choices);
    // Has to follow importRows, whose result holds the records to remember.
    rememberImport(inv.controller, args.table->key, result.records);
    inv.out << terminalText(importMessage(inv.controller, *args.table, result)) << "\n";
    return 0;
}

int undoImportCommand(Invocation& inv) {
    expectArgs(inv, 1, 1);
    const TableDef& table = tableArg(inv.controller, inv.args[0]);
    inv.out << terminalText(undoLastImport(inv.controller, table.key)) << "\n";
    return 0;
}

// The file alone decides what preview prints: no table is loaded.
std::vector<std::string> noTables(const AppDefinition& app, const std::vector<std::string>& args) {
    // Must use the same limit as previewCommand: were two arguments to count as a file alone here,
    // tablePreview would run without the tables it checks against.
    if (args.size() < 2) return {""};
    // Previewing into a table reads every table: references, duplicates and the record check.
    std::vector<std::string> all;
    for (const TableDef& table : app.tables)
        all.push_back(table.key);
    return all;
}

} // namespace

// Only import and undo-import are marked as writing, so a preview, even one into a table, needs no
// lock on the data folder.
std::vector<CommandInfo> importCommands() {
    return {
        {"preview", "preview FILE | preview TABLE FILE [--map HEADER=field]... [--keep-duplicates]", previewCommand,
         Access::read, noTables},
        {"import", "import TABLE FILE [--map HEADER=field]... [--keep-duplicates]", importCommand, Access::write},
        {"undo-import", "undo-import TABLE", undoImportCommand, Access::write},
    };
}

} // namespace tallivant::cli

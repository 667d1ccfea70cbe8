/*
 * Writes stored data out as reports, table exports and backups, and puts a backup back in place of
 * the current data. The report and export handlers first strip their file options from the
 * arguments, so that expectArgs counts only what is positional, and then look up the report or
 * table by that one argument. Bytes for a file go through saveOutput, while text for the screen
 * goes through terminalText. exportTables works apart from the handlers: it tells from the
 * arguments which tables an export needs loaded.
 */
#include "cli.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/translate.h"
#include "exchange/backup.h"
#include "exchange/csv_export.h"
#include "exchange/xlsx_writer.h"

#include <algorithm>
#include <map>
#include <ostream>

namespace tallivant::cli {

namespace {

// Splits off the "--NAME FILE" options among `names` (the only options these commands take) from
// the positional arguments.
std::map<std::string, std::string> takeFileOptions(std::vector<std::string>& args,
                                                   std::initializer_list<std::string_view> names) {
    std::map<std::string, std::string> files;
    // No step in the loop header: erasing an option moves the next argument into slot i, so only a
    // positional argument advances i. With {"sales", "--csv", "a.csv"}, i goes to 1, both option
    // entries are erased there, and the loop ends with {"sales"} left.
    for (std::size_t i = 0; i < args.size();) {
        // The "=" is part of the prefix, so "--csv=a.csv" matches but "--csvx" does not and ends
        // up as an unknown option.
        auto name = std::find_if(names.begin(), names.end(), [&](std::string_view n) {
            return args[i] == n || args[i].rfind(std::string(n) + "=", 0) == 0;
        });
        if (name != names.end()) {
            const std::string option(*name);
            std::string value;
            if (args[i] == option) {
                if (i + 1 >= args.size()) throw UsageError(option + " needs a file name");
                // The next argument is taken whatever it starts with, which lets "--csv -" name
                // the standard output.
                value = args[i + 1];
                args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            } else {
                value = args[i].substr(option.size() + 1);
                args.erase(args.begin() + static_cast<long>(i));
            }
            if (value.empty()) throw UsageError(option + " needs a file name");
            // An option given twice keeps its last file.
            files[option] = value;
        } else if (!args[i].empty() && args[i][0] == '-') {
            throw UsageError("unknown option '" + args[i] + "'");
        } else {
            ++i;
        }
    }
    return files;
}

// None means the option was absent; an option present without a name has already thrown, so a
// returned value is not empty.
std::optional<std::string> takeCsvOption(std::vector<std::string>& args) {
    auto files = takeFileOptions(args, {"--csv"});
    if (files.empty()) return std::nullopt;
    return files["--csv"];
}

// In UTF-8 every byte after the first of a character has the form 10xxxxxx, which the mask turns
// into 0x80. "é" is C3 A9: C3 counts, A9 does not, so the width is 1.
std::size_t displayWidth(const std::string& s) {
    // Count code points, not bytes, so names in other scripts line up.
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char ch) { return (ch & 0xC0) != 0x80; }));
}

// The report as the screen shows it, in aligned columns: numeric columns to the right.
void printReport(std::ostream& out, const AppController& c, const ReportTable& table) {
    // An aside without rows counts as no aside, so its heading is not printed alone.
    const bool aside = table.aside && !table.aside->rows.empty();
    if (table.rows.empty() && !aside) {
        out << c.translate("Nothing to show yet.") << "\n";
        return;
    }
    const std::size_t columns = table.headers.size();
    // One number anywhere in the table's own rows aligns the whole column right, header and totals
    // included. Totals and aside rows have no say in it.
    std::vector<bool> numeric(columns, false);
    for (const auto& row : table.rows)
        for (std::size_t i = 0; i < std::min(columns, row.size()); ++i)
            if (isNumberCell(row[i])) numeric[i] = true;

    auto format = [&](const std::vector<Cell>& row) {
        // Sized to the full column count, so a row with fewer cells gets empty texts and the loops
        // below can index every column of every line.
        std::vector<std::string> texts(columns);
        for (std::size_t i = 0; i < columns && i < row.size(); ++i)
            texts[i] = c.formatValue(row[i], table.moneyColumns.count(static_cast<int>(i)) > 0);
        return texts;
    };
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> header;
    for (const auto& h : table.headers)
        header.push_back(c.translate(h));
    lines.push_back(header);
    for (const auto& row : table.rows)
        lines.push_back(format(row));
    if (table.totalsRow) lines.push_back(format(*table.totalsRow));
    // The rows set apart follow under their heading, lined up with the table above.
    const std::size_t asideStart = lines.size();
    if (aside)
        for (const auto& row : table.aside->rows)
            lines.push_back(format(row));

    // Widths are taken only after header, rows, totals and aside are all formatted; measuring
    // sooner could leave a later line wider than its column, and the padding below would then
    // underflow.
    std::vector<std::size_t> width(columns, 0);
    for (const auto& line : lines)
        for (std::size_t i = 0; i < columns; ++i)
            width[i] = std::max(width[i], displayWidth(line[i]));
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const auto& line = lines[n];
        if (aside && n == asideStart) out << "\n" << terminalText(c.translate(table.aside->heading)) << "\n";
        std::string text;
        for (std::size_t i = 0; i < columns; ++i) {
            // Cannot go below zero, as width[i] is the largest width among these same lines. A
            // text of width 5 in a column of width 8 gets 3 spaces, in front when numeric and
            // behind otherwise.
            std::string pad(width[i] - displayWidth(line[i]), ' ');
            if (i > 0) text += "  ";
            text += numeric[i] ? pad + line[i] : line[i] + pad;
        }
        // A left-aligned or empty last cell leaves padding at the end of the line; it is dropped.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        out << terminalText(text) << "\n";
    }
}

int reportCommand(Invocation& inv) {
    auto files = takeFileOptions(inv.args, {"--csv", "--xlsx", "--pdf"});
    expectArgs(inv, 1, 1);
    const auto& reports = inv.controller.definition().reports;
    const ReportDef* report = findReport(inv.controller.definition(), inv.args[0]);
    if (!report) {
        std::string known;
        for (const auto& r : reports)
            known += (known.empty() ? "" : ", ") + r.id;
        throw UsageError("unknown report '" + inv.args[0] + "' (reports: " + known + ")");
    }
    // Built once, so all files written in one run hold the same figures.
    ReportTable table = report->build(inv.controller.store());
    if (files.contains("--csv")) saveOutput(files["--csv"], reportCsv(table), inv.out);
    if (files.contains("--xlsx"))
        saveOutput(files["--xlsx"], reportXlsx(table, report->title, moneyFormat(inv.controller.store()).decimals),
                   inv.out);
    if (files.contains("--pdf")) writeReportPdf(inv.controller, *report, table, files["--pdf"], inv.out);
    // The screen table appears only when no file was asked for; otherwise it would mix with a file
    // sent to "-".
    if (files.empty()) printReport(inv.out, inv.controller, table);
    return 0;
}

int exportCommand(Invocation& inv) {
    auto csv = takeCsvOption(inv.args);
    expectArgs(inv, 1, 1);
    const TableDef& table = tableArg(inv.controller, inv.args[0]);
    std::string text = exportTableCsv(table, inv.controller.store());
    // A saved file gets the export's bytes unchanged; the replacing of control characters below is
    // for the direct output only.
    if (csv) {
        saveOutput(*csv, text, inv.out);
        return 0;
    }
    // To a terminal the file's line breaks stay; every other control character (an escape in a
    // stored name) is shown as U+FFFD, as list and report do.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // A CR right before the line feed belongs to the line break, so it is left out of the part
        // that terminalText cleans; otherwise each CRLF would show a U+FFFD.
        std::size_t lineEnd = end;
        if (lineEnd > start && text[lineEnd - 1] == '\r') --lineEnd;
        // With "a\r\nb", the first pass has end 2 and lineEnd 1: "a" is cleaned and the 2 bytes
        // "\r\n" are written as they are. The last pass has no line feed, so end is 4, the text's
        // size, and nothing follows "b".
        inv.out << terminalText(std::string_view(text).substr(start, lineEnd - start))
                << std::string_view(text).substr(lineEnd, end < text.size() ? end + 1 - lineEnd : end - lineEnd);
        start = end + 1;
    }
    return 0;
}

int backupCommand(Invocation& inv) {
    expectArgs(inv, 1, 1);
    saveOutput(inv.args[0], buildBackup(inv.controller.store()), inv.out);
    return 0;
}

int restoreCommand(Invocation& inv) {
    expectArgs(inv, 1, 1);
    std::string kept = restoreBackupFile(inv.controller, inv.args[0]);
    // Cleaned after the translation has put the file name in, so control characters in the name
    // are covered too.
    inv.out << terminalText(inv.controller.translate("Backup restored. The data it replaced was kept in {file}.",
                                                     {{"file", kept}}))
            << "\n";
    return 0;
}

// The table and the tables its references name, whose titles the export shows. A table with
// figures needs every table: a figure may be computed from any of them.
std::vector<std::string> exportTables(const AppDefinition& app, const std::vector<std::string>& args) {
    std::vector<std::string> tables;
    for (const std::string& arg : args) {
        const TableDef* table = findTable(app, arg);
        // Arguments that name no table, such as "--csv" and its file, are passed over here.
        if (!table) continue;
        if (!table->figures.empty()) {
            // Drops what earlier arguments added, since the full list already holds those tables.
            tables.clear();
            for (const TableDef& t : app.tables)
                tables.push_back(t.key);
            return tables;
        }
        tables.push_back(table->key);
        for (const FieldDef& f : table->fields)
            if (f.type == FieldType::ref && f.refTable) tables.push_back(*f.refTable);
    }
    return tables.empty() ? std::vector<std::string>{""} : tables;
}

} // namespace

std::vector<CommandInfo> exchangeCommands() {
    return {
        {"report", "report SLUG [--csv FILE] [--xlsx FILE] [--pdf FILE]", reportCommand},
        {"export", "export TABLE [--csv FILE]", exportCommand, Access::read, exportTables},
        {"backup", "backup FILE", backupCommand},
        {"restore", "restore FILE", restoreCommand, Access::write},
    };
}

} // namespace tallivant::cli

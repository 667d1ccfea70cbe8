/*
 * Runs the commands that list, show, add, edit and delete records and that read or change the
 * settings. The record handlers check their argument count, resolve the named table through the
 * controller, then read the store directly or hand a record to the controller's save or delete,
 * which wraps the write in one change. Failures leave as exceptions, so a handler that returns
 * gives 0. Edit and delete share two helpers for the leave-days option: one strips it from the
 * arguments before they are counted, the other reports what was kept once the write has succeeded.
 */
#include "cli.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/translate.h"

#include <ostream>

namespace tallivant::cli {

namespace {

int listCommand(Invocation& inv) {
    expectArgs(inv, 1, 1);
    const TableDef& table = tableArg(inv.controller, inv.args[0]);
    for (const Record& r : inv.controller.store().table(table.key))
        inv.out << recordLine(r) << "\n";
    return 0;
}

int showCommand(Invocation& inv) {
    expectArgs(inv, 2, 2);
    AppController& c = inv.controller;
    const TableDef& table = tableArg(c, inv.args[0]);
    const Record& record = recordArg(c, table, inv.args[1]);
    std::string line;
    appendRecordObject(line, record.id, record.values);
    line.pop_back(); // reopen the object to add the display parts
    line += ",\"title\":";
    appendJsonString(line, c.recordTitle(&record));
    line += ",\"badge\":";
    // The badge is null in two cases: the table defines no badge function, or that function
    // returns nothing for this record.
    auto badge = table.badge ? table.badge(record, c.store()) : std::nullopt;
    if (badge)
        appendJsonString(line, badge->text);
    else
        line += "null";
    line += ",\"figures\":{";
    bool first = true;
    for (const DetailFigure& figure : table.figures) {
        if (!first) line += ',';
        first = false;
        appendJsonString(line, figure.label);
        line += ':';
        appendJsonString(line, c.formatValue(figure.value(record, c.store()), figure.isMoney));
    }
    // The first brace closes figures, the second the record object that was reopened above.
    line += "}}";
    inv.out << line << "\n";
    return 0;
}

int addCommand(Invocation& inv) {
    expectArgs(inv, 1, SIZE_MAX);
    AppController& c = inv.controller;
    const TableDef& table = tableArg(c, inv.args[0]);
    RecordMap values =
        readAssignments(c, table.fields, {inv.args.begin() + 1, inv.args.end()}, table.numberPrefix.has_value());
    Record record = c.newRecord(table.key);
    // The controller has already filled in the id and the field defaults; the typed values are
    // merged in after that.
    record.values.merge(values);
    // Print the returned record, not the typed values: saving draws the number of a new record in
    // a numbered table when that field is empty.
    Record saved = c.saveRecord(record);
    inv.out << recordLine(saved) << "\n";
    return 0;
}

// Takes "--leave-days=remove" or "--leave-days=keep" out of the arguments: whether the records a
// change leaves behind (an approved leave's days in attendance) go with it. Kept unless asked.
bool takeLeaveDaysOption(Invocation& inv) {
    bool remove = false;
    for (auto it = inv.args.begin(); it != inv.args.end();) {
        // Matching on the prefix alone catches misspelt forms such as "--leave-days=no", which are
        // then refused below instead of being passed on as an ordinary argument.
        if (it->rfind("--leave-days", 0) != 0) {
            ++it;
            continue;
        }
        if (*it == "--leave-days=remove")
            remove = true;
        else if (*it != "--leave-days=keep")
            throw UsageError("--leave-days takes remove or keep, got '" + *it + "'");
        // erase returns the position after the removed argument, so the iterator stays valid and
        // is not advanced again.
        it = inv.args.erase(it);
    }
    return remove;
}

// Says on the error stream what a change kept that it may have been meant to take along.
void noteLeftBehind(const Invocation& inv, const std::optional<LeftBehind>& behind) {
    if (!behind || !inv.err) return;
    *inv.err << terminalText(inv.controller.translate(
                    behind->note, {{"n", std::to_string(behind->records.size())}, {"list", behind->list}}))
             << " Give --leave-days=remove to remove them with the change.\n";
}

int editCommand(Invocation& inv) {
    // Must run before the count is checked: with the option still in place, "edit TABLE
    // --leave-days=keep" would pass as two arguments and the option would be taken for the record
    // id.
    const bool removeLeftBehind = takeLeaveDaysOption(inv);
    expectArgs(inv, 2, SIZE_MAX);
    AppController& c = inv.controller;
    const TableDef& table = tableArg(c, inv.args[0]);
    Record record = recordArg(c, table, inv.args[1]); // a copy: a refused save leaves the stored one alone
    RecordMap values =
        readAssignments(c, table.fields, {inv.args.begin() + 2, inv.args.end()}, table.numberPrefix.has_value());
    record.values.merge(values);
    // Ask before saving: the answer compares the stored record with the edited one, and after the
    // save the stored record is already the new one.
    const std::optional<LeftBehind> behind = c.leftBehind(record, false);
    Record saved = c.saveRecord(record, removeLeftBehind);
    // Reached only when the save went through, since a refusal throws.
    if (!removeLeftBehind) noteLeftBehind(inv, behind);
    inv.out << recordLine(saved) << "\n";
    return 0;
}

int deleteCommand(Invocation& inv) {
    const bool removeLeftBehind = takeLeaveDaysOption(inv);
    expectArgs(inv, 2, 2);
    AppController& c = inv.controller;
    const TableDef& table = tableArg(c, inv.args[0]);
    const Record record = recordArg(c, table, inv.args[1]);
    // Ask before deleting: once the record is gone from the store, the controller finds nothing to
    // compare and returns no answer.
    const std::optional<LeftBehind> behind = c.leftBehind(record, true);
    c.deleteRecord(record, removeLeftBehind);
    if (!removeLeftBehind) noteLeftBehind(inv, behind);
    return 0;
}

int settingsCommand(Invocation& inv) {
    AppController& c = inv.controller;
    if (!inv.args.empty()) {
        static const char* const kTextKeys[] = {"business", "address", "phone", "currency", "footer"};
        // Edits go into a copy that is saved once after the loop, so a bad pair anywhere in the
        // arguments throws before an earlier one is stored.
        RecordMap settings = c.store().settings();
        for (const std::string& pair : inv.args) {
            // Only the first equals sign splits, so "footer=a=b" sets footer to "a=b"; a pair that
            // starts with the sign has no key and is refused.
            std::size_t eq = pair.find('=');
            if (eq == std::string::npos || eq == 0) throw UsageError("expected KEY=VALUE, got '" + pair + "'");
            std::string key = pair.substr(0, eq);
            if (!isValidUtf8(pair)) throw UserError(key + ": the value is not valid UTF-8 text. Nothing was changed.");
            std::string value(trim(std::string_view(pair).substr(eq + 1)));
            if (key == "decimals") {
                if (value != "0" && value != "2") throw UserError("decimals: enter 0 or 2.");
                // Stored as an integer, unlike the other settings, which stay text.
                settings.set(key, std::int64_t{value == "2" ? 2 : 0});
                continue;
            }
            if (std::find(std::begin(kTextKeys), std::end(kTextKeys), key) == std::end(kTextKeys))
                throw UsageError("unknown setting '" + key +
                                 "' (settings: business, address, phone, currency, footer, decimals)");
            settings.set(key, value);
        }
        c.saveSettings(std::move(settings));
    }
    inv.out << encodeObject(c.store().settings()) << "\n";
    return 0;
}

} // namespace

// The list entry also names the single table it reads, while show names none: its badge and
// figures are computed from the whole store.
std::vector<CommandInfo> recordCommands() {
    return {
        {"list", "list TABLE", listCommand, Access::read,
         [](const AppDefinition&, const std::vector<std::string>& args) { return std::vector<std::string>{args[0]}; }},
        {"show", "show TABLE ID", showCommand},
        {"add", "add TABLE [KEY=VALUE]...", addCommand, Access::write},
        {"edit", "edit TABLE ID [KEY=VALUE]... [--leave-days=remove]", editCommand, Access::write},
        {"delete", "delete TABLE ID [--leave-days=remove]", deleteCommand, Access::write},
        {"settings", "settings [KEY=VALUE]...", settingsCommand, Access::writeWithArguments},
    };
}

} // namespace tallivant::cli

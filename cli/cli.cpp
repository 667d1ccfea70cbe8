/*
 * Takes one command line from its arguments to an exit status, and holds the helpers that command
 * handlers share for finding tables and records, reading KEY=VALUE pairs and writing output. run()
 * reads the options, looks the command up in commands(), opens the data folder either locked for
 * writing or read-only, prints warnings about damaged files and then calls the handler. Handlers
 * signal failure by throwing: a UsageError ends with status 2 and the usage text, other standard
 * exceptions with status 1. Text from records and files passes through terminalText before run()
 * prints it.
 */
#include "cli.h"

#include "core/errors.h"
#include "core/form_input.h"
#include "core/json.h"
#include "core/text.h"
#include "core/translate.h"
#include "exchange/csv_export.h"
#include "staff/app.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>

namespace tallivant::cli {

namespace {

std::optional<Date> parseToday(const std::string& text) {
    // Only the full form passes: "2024-5-1" has 8 characters and is refused before readDate sees
    // it.
    if (text.size() != 10) return std::nullopt;
    return readDate(std::string_view(text));
}

} // namespace

// Puts U+FFFD in place of each control character, so an escape sequence inside a record cannot act
// on the terminal. Line breaks and tabs are replaced too, which is why callers add their own "\n"
// afterwards.
std::string terminalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed; without the cast the bytes of "é" could be negative and count
        // as below 0x20.
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The controls U+0080 to U+009F are two bytes in UTF-8, C2 80 to C2 9F. C2 A0, the
        // no-break space, is kept, and so is a C2 that ends the text.
        bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                  static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F || c1) {
            out += "\xEF\xBF\xBD"; // U+FFFD
            // Skips the second byte, so the pair gives one replacement character.
            if (c1) ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

const TableDef& tableArg(const AppController& c, const std::string& key) {
    if (const TableDef* t = findTable(c.definition(), key)) return *t;
    std::string known;
    for (const auto& t : c.definition().tables)
        known += (known.empty() ? "" : ", ") + t.key;
    throw UsageError("unknown table '" + key + "' (tables: " + known + ")");
}

// Tries the internal id first, then the visible number in tables that have a number prefix. The
// result refers to the store's own record, so copy it before changing the store.
const Record& recordArg(const AppController& c, const TableDef& table, const std::string& id) {
    if (const Record* r = c.store().find(table.key, id)) return *r;
    // People know a record by the number they see on it (EMP-0001), not by its internal id.
    if (table.numberPrefix) {
        const Record* found = nullptr;
        for (const Record& r : c.store().table(table.key)) {
            if (r.text("number") != id) continue;
            // The search goes on after the first match to notice a second one; picking either
            // could change the wrong record.
            if (found)
                throw UserError("More than one " + lowerText(c.translate(table.singularLabel)) + " has the number " +
                                id + "; give the id instead.");
            found = &r;
        }
        if (found) return *found;
    }
    throw UserError("There is no " + lowerText(c.translate(table.singularLabel)) + " with the id " + id + ".");
}

// Returns only the fields named in the pairs, so a caller can tell a field left out from one set
// to nothing.
RecordMap readAssignments(const AppController& c, const std::vector<FieldDef>& fields,
                          const std::vector<std::string>& pairs, bool allowNumber) {
    RecordMap values;
    for (const std::string& pair : pairs) {
        // Splits at the first "=": "note=a=b" sets note to "a=b", and "note=" gives an empty
        // value. A pair that starts with "=" has no key and is refused.
        std::size_t eq = pair.find('=');
        if (eq == std::string::npos || eq == 0) throw UsageError("expected KEY=VALUE, got '" + pair + "'");
        std::string key = pair.substr(0, eq);
        std::string value = pair.substr(eq + 1);
        // The number is taken as trimmed text without a field lookup. Where it is not allowed,
        // "number" has to be one of the fields like any other key.
        if (allowNumber && key == "number") {
            values.set(key, std::string(trim(value)));
            continue;
        }
        auto field = std::find_if(fields.begin(), fields.end(), [&](const FieldDef& f) { return f.key == key; });
        if (field == fields.end()) {
            std::string known;
            for (const auto& f : fields)
                known += (known.empty() ? "" : ", ") + f.key;
            throw UsageError("unknown field '" + key + "' (fields: " + known + ")");
        }
        values.set(key, readTypedValue(c.store(), *field, value, c.translator()));
    }
    return values;
}

// Both bounds are inclusive, so (1, 1) asks for exactly one argument.
void expectArgs(const Invocation& inv, std::size_t min, std::size_t max) {
    if (inv.args.size() < min) throw UsageError("missing arguments");
    if (inv.args.size() > max) throw UsageError("too many arguments");
}

std::string recordLine(const Record& record) {
    std::string line;
    appendRecordObject(line, record.id, record.values);
    return line;
}

const std::vector<CommandInfo>& commands() {
    // Built once, at the first call, and not changed afterwards. run() compares iterators from
    // separate calls, which works only because each call returns this same vector. Its order is
    // also the order of the usage text.
    static const std::vector<CommandInfo> all = [] {
        std::vector<CommandInfo> v = recordCommands();
        for (auto* more : {&appCommands, &exchangeCommands, &importCommands, &printAndSyncCommands})
            for (auto& c : more())
                v.push_back(std::move(c));
        return v;
    }();
    return all;
}

void saveOutput(const std::string& file, std::string_view bytes, std::ostream& out) {
    if (file == "-") {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing first brings out a failure of buffered output, such as a full disk, while it
        // can still be reported.
        out.flush();
        if (!out) throw WriteError("Cannot write to the standard output");
    } else {
        writeTextFile(file, bytes);
    }
}

std::string usageText() {
    std::string text = "usage: tallivant [--data DIR] [--today YYYY-MM-DD] COMMAND [ARGS]\n";
    for (const auto& c : commands())
        text += "  " + c.usage + "\n";
    return text;
}

namespace {

// How long a writing command waits for another program to release the folder before it gives up.
constexpr std::chrono::seconds kLockWait{5};

// What a run leaves for the end of the process (see leaveForExit); reachable, so not a leak.
[[maybe_unused]] FixedDayClock* leftClock = nullptr;
[[maybe_unused]] AppController* leftController = nullptr;

// The text begun here serves the last three cases, where a file could not be read at all; the
// first two replace it whole. Whether the run is read-only changes what is said when no copy was
// kept.
void warnUnreadable(const AppController& c, std::ostream& err) {
    for (const UnreadableDocument& doc : c.unreadableDocuments()) {
        std::string text = "Warning: " + doc.file + " in the data folder cannot be read (" + doc.problem + "); ";
        if (doc.undone)
            text = "Warning: a change to " + doc.file +
                   " in the data folder was cut off before it was complete, so it was undone: the file is as it "
                   "was before that change.";
        else if (doc.partly)
            text = "Warning: " + doc.file + " in the data folder holds " + doc.problem + ". Its records were read" +
                   (doc.keptAs     ? ", and a copy of the whole file was kept as " + *doc.keptAs + "."
                    : c.readOnly() ? "."
                                   : "; the file could not be copied, so it will not be overwritten.");
        else if (doc.keptAs)
            text += "its bytes were kept as " + *doc.keptAs + " and it starts empty.";
        else if (c.readOnly())
            text += "it is treated as empty.";
        else
            text += "it could not be moved aside, so it will not be overwritten.";
        err << terminalText(text) << "\n";
    }
}

} // namespace

// Options count only before the command name; what follows it goes to the handler untouched.
// Returns the handler's status unless something is thrown.
int run(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err, bool leaveForExit) {
    std::optional<std::string> dataDir;
    std::optional<Date> today;
    std::size_t i = 0;
    try {
        for (; i < argv.size(); ++i) {
            const std::string& a = argv[i];
            // Accepts "--data=DIR" and "--data DIR". The second form moves i on, so the loop does
            // not take DIR for the command.
            auto value = [&](const std::string& name) -> std::string {
                if (a.size() > name.size() && a.compare(0, name.size() + 1, name + "=") == 0)
                    return a.substr(name.size() + 1);
                if (i + 1 >= argv.size()) throw UsageError(name + " needs a value");
                return argv[++i];
            };
            if (a == "--data" || a.rfind("--data=", 0) == 0) {
                dataDir = value("--data");
                // Catches both "--data=" and an empty argument after "--data".
                if (dataDir->empty()) throw UsageError("--data needs a folder");
            } else if (a == "--today" || a.rfind("--today=", 0) == 0) {
                std::string text = value("--today");
                today = parseToday(text);
                if (!today) throw UsageError("--today needs a date as YYYY-MM-DD, got '" + text + "'");
            } else if (a == "--help" || a == "-h" || a == "help") {
                out << usageText();
                return 0;
            } else if (a == "--version") {
                out << "tallivant " << TALLIVANT_APP_VERSION << "\n";
                return 0;
            } else if (!a.empty() && a[0] == '-') {
                throw UsageError("unknown option '" + a + "'");
            } else {
                // The first argument that is not an option is the command, so in "sample --add"
                // the flag belongs to sample.
                break;
            }
        }
        if (i >= argv.size()) throw UsageError("no command given");
        const std::string& name = argv[i];
        auto cmd = std::find_if(commands().begin(), commands().end(), [&](const auto& c) { return c.name == name; });
        if (cmd == commands().end()) throw UsageError("unknown command '" + name + "'");
        std::vector<std::string> args(argv.begin() + static_cast<long>(i) + 1, argv.end());
        // A status from handOver ends the run here, before the folder is locked or a controller
        // exists.
        if (std::optional<int> status = handOver(argv, name, args)) return *status;
        // A writeWithArguments command only reads when it is given no arguments.
        const bool writes =
            cmd->access == Access::write || (cmd->access == Access::writeWithArguments && !args.empty());

        // The day is fixed for the whole run, so a command that passes midnight keeps one date.
        // The controller gets a bare pointer to this clock, so the clock is declared first and
        // destroyed last.
        auto clock = std::make_unique<FixedDayClock>(today.value_or(systemClock().today()));
        AppController::Services services;
        services.clock = clock.get();
        auto controller =
            std::make_unique<AppController>(staff::app(), DocumentFolder(staff::app().id, dataDir), services);
        // Declared after both pointers, so its destructor runs before theirs, on a return as well
        // as on an exception. With leaveForExit set it empties them, and neither the controller
        // nor the clock is torn down.
        struct Leave {
            bool on;
            std::unique_ptr<FixedDayClock>& clock;
            std::unique_ptr<AppController>& controller;
            ~Leave() {
                if (!on) return;
                leftController = controller.release();
                leftClock = clock.release();
            }
        } leave{leaveForExit, clock, controller};
        AppController& c = *controller;

        if (writes) {
            c.folder().checkAccessible();
            // Two writers would each save what they loaded and lose the other's change: load only
            // once the folder is ours.
            if (!c.folder().lock(kLockWait))
                throw UserError("Another Tallivant program is changing this data folder. Try again when it has "
                                "finished.");
            c.start();
        } else {
            c.folder().checkReadable();
            // A command that can name its tables from its arguments has only those loaded.
            if (cmd->tables && !args.empty())
                c.startReadOnly(cmd->tables(c.definition(), args));
            else
                c.startReadOnly();
        }
        // Warnings go to the error stream before the handler runs, so they do not mix with output
        // that a script reads.
        warnUnreadable(c, err);
        Invocation inv{c, std::move(args), out, &err};
        try {
            return cmd->run(inv);
        } catch (const UserError&) {
            // A refused save still consumes the record number it drew, as it would in the
            // window; write that counter before the process ends.
            if (writes && !c.store().dirty().empty()) c.persist();
            // Thrown on so that the handlers below still print the message and return 1.
            throw;
        }
    } catch (const UsageError& e) {
        err << "tallivant: " << terminalText(e.what()) << "\n" << usageText();
        return 2;
    } catch (const UserError& e) {
        err << terminalText(e.what()) << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class. The fixed text avoids building a string
        // while memory is short.
        err << "Not enough memory to finish this command.\n";
        return 1;
    } catch (const std::exception& e) {
        err << "tallivant: " << terminalText(e.what()) << "\n";
        return 1;
    }
}

} // namespace tallivant::cli

// sync on | now | off | status: the sync of the window, run on this thread and waited for.
#include "cli.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/sync_coordinator.h"
#include "core/sync_merge.h"
#include "sync/encrypted_sync_engine.h"
#include "sync/engine_factory.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <ostream>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace tallivant::cli {

namespace {

struct SyncTool {
    // The tool has no other thread: the coordinator runs the engine here and calls the store
    // straight.
    explicit SyncTool(AppController& c)
        : controller(c)
        , coordinator(DocumentFolder(c.folder()), factory(c), scheduler, dispatcher, executor,
                      SyncCoordinator::Hooks{&c.syncStore(), [&c] { c.persist(); }, [] {},
                                             [](std::exception_ptr e) { std::rethrow_exception(e); }}) {}

    AppController& controller;
    NullScheduler scheduler;
    InlineDispatcher dispatcher;
    InlineExecutor executor;
    SyncCoordinator coordinator;

    sync::EncryptedSyncEngine& engine() { return static_cast<sync::EncryptedSyncEngine&>(*coordinator.engine()); }

    // A run or turning on that ended in a SyncError refuses the command with its message.
    void checkOutcome() const {
        if (const auto& error = coordinator.lastSyncError()) throw UserError(controller.translate(*error));
    }

    static SyncCoordinator::EngineFactory factory(AppController& c) {
        return sync::systemEngineFactory(c.definition().id, c.clock());
    }
};

// Overwrites a secret's characters before its memory goes back to the allocator.
void wipeText(std::string& text) {
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i)
        p[i] = 0;
    text.clear();
}

// One line from standard input, without its line end; nothing at the end of the input.
std::optional<std::string> readInputLine() {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Writes to the terminal itself, not to standard error: the command's own output and messages
// stay what scripts expect, while the person at the keyboard still sees it. Nothing without one.
void sayOnTerminal(const std::string& text) {
#ifdef _WIN32
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(out);
#else
    const int tty = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return;
    (void)!::write(tty, text.data(), text.size());
    ::close(tty);
#endif
}

// Asks on the terminal with the typed characters not shown. Nothing when there is no terminal.
std::optional<std::string> askHidden(const std::string& prompt) {
#ifdef _WIN32
    HANDLE in =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return std::nullopt;
    DWORD mode = 0;
    if (!GetConsoleMode(in, &mode)) {
        CloseHandle(in);
        return std::nullopt;
    }
    SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    sayOnTerminal(prompt);
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (ReadFile(in, &c, 1, &got, nullptr) && got == 1 && c != '\n')
        if (c != '\r') line += c;
    SetConsoleMode(in, mode);
    CloseHandle(in);
    sayOnTerminal("\n");
    return line;
#else
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return std::nullopt;
    termios before{};
    if (tcgetattr(tty, &before) != 0) {
        ::close(tty);
        return std::nullopt;
    }
    termios hidden = before;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    hidden.c_lflag |= ECHONL;
    // Echo goes off before the prompt shows: an answer typed as soon as the prompt appears must
    // neither be shown nor be thrown away by a later flush of the input.
    tcsetattr(tty, TCSAFLUSH, &hidden);
    (void)!::write(tty, prompt.data(), prompt.size());
    std::string line;
    char c = 0;
    while (::read(tty, &c, 1) == 1 && c != '\n')
        if (c != '\r') line += c;
    tcsetattr(tty, TCSANOW, &before);
    ::close(tty);
    return line;
#endif
}

SyncEnableArgs enableArgs(const std::vector<std::string>& args, AppController& tr) {
    SyncEnableArgs out;
    bool server = false, account = false, password = false, fromInput = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const std::string& name) {
            if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
            return args[++i];
        };
        if (a == "--server") {
            out.server = value(a);
            server = true;
        } else if (a == "--account") {
            out.account = value(a);
            account = true;
        } else if (a == "--password") {
            out.password = value(a);
            password = true;
        } else if (a == "--password-stdin") {
            fromInput = true;
        } else if (a == "--new-password") {
            out.newPassword = true;
        } else {
            throw UsageError("unknown argument '" + a + "' for sync on");
        }
    }
    if (!server) throw UsageError("sync on needs --server");
    if (password && fromInput) throw UsageError("sync on takes --password or --password-stdin, not both");
    if (password || account) sayOnTerminal(tr.translate(sync::message::kSecretInArguments) + "\n");
    // From standard input: the password on the first line, the account key on the next when it
    // was not given. Otherwise asked for on the terminal.
    auto obtain = [&](std::string& into, const std::string& prompt) {
        std::optional<std::string> got = fromInput ? readInputLine() : askHidden(prompt);
        if (!got)
            throw UsageError("sync on needs the password and the account key: type them when asked, or give them "
                             "on standard input with --password-stdin");
        into = std::move(*got);
        wipeText(*got);
    };
    if (!password) obtain(out.password, tr.translate("Sync password") + ": ");
    if (!account) obtain(out.account, tr.translate("Account key") + ": ");
    return out;
}

void printStatus(std::ostream& out, sync::EncryptedSyncEngine& engine) {
    std::string line = "{\"on\":";
    line += engine.isOn() ? "true" : "false";
    line += ",\"last\":";
    line += engine.lastSyncTime() ? std::to_string(*engine.lastSyncTime()) : "null";
    line += ",\"error\":";
    if (engine.syncErrorText())
        appendJsonString(line, *engine.syncErrorText());
    else
        line += "null";
    out << line << "}\n";
}

// One JSON line per version set aside when two devices changed the same document, per record
// that sync renumbered, and per set of records whose parent no longer exists.
void printConflicts(std::ostream& out, sync::EncryptedSyncEngine& engine, const RecordStore& store) {
    for (const sync::SyncConflict& c : engine.conflicts()) {
        std::string line = "{\"key\":";
        appendJsonString(line, c.key);
        if (c.kind == sync::SyncConflict::Kind::renumbered) {
            line += ",\"kind\":\"renumbered\",\"from\":";
            appendJsonString(line, c.from);
            line += ",\"to\":";
            appendJsonString(line, c.to);
            out << line << ",\"at\":" << c.at << "}\n";
            continue;
        }
        line += ",\"kind\":\"changed\"";
        for (const auto& [name, text] : {std::pair{"mine", &c.mine}, std::pair{"theirs", &c.theirs}}) {
            line += std::string(",\"") + name + "\":";
            if (*text)
                appendJsonString(line, **text);
            else
                line += "null";
        }
        line += std::string(",\"kept\":\"") + (c.keptMine ? "mine" : "theirs") + "\",\"at\":" + std::to_string(c.at);
        out << line << "}\n";
    }
    for (const OrphanGroup& g : findOrphans(store)) {
        std::string line = "{\"kind\":\"orphaned\",\"table\":";
        appendJsonString(line, g.parentTable);
        line += ",\"id\":";
        appendJsonString(line, g.missingId);
        line += ",\"records\":[";
        for (std::size_t i = 0; i < g.records.size(); ++i) {
            if (i) line += ',';
            appendJsonString(line, g.records[i].first + "/" + g.records[i].second);
        }
        out << line << "]}\n";
    }
}

// The records that point at the parent `id`, which no longer exists.
OrphanGroup orphansOf(const RecordStore& store, const std::string& id) {
    for (OrphanGroup& g : findOrphans(store))
        if (g.missingId == id) return std::move(g);
    throw UserError("No records point at a missing " + id + ".");
}

int syncCommand(Invocation& inv) {
    if (inv.args.empty())
        throw UsageError("sync needs on, now, off, status, conflicts, use-mine, dismiss, reassign or delete-orphans");
    const std::string& what = inv.args[0];
    AppController& c = inv.controller;
    SyncTool tool(c);
    try {
        if (what == "on") {
            SyncEnableArgs args = enableArgs(inv.args, c);
            tool.coordinator.turnSyncOn(args);
            wipeText(args.password);
            tool.checkOutcome();
            inv.out << c.translate("Sync is on.") << "\n";
        } else if (what == "now") {
            expectArgs(inv, 1, 1);
            tool.engine().loadState();
            if (!tool.engine().isOn()) throw UserError(c.translate("Sync is off on this device."));
            tool.coordinator.syncNow();
            tool.checkOutcome();
        } else if (what == "off") {
            expectArgs(inv, 1, 1);
            tool.engine().loadState();
            tool.coordinator.turnSyncOff();
        } else if (what == "conflicts") {
            expectArgs(inv, 1, 1);
            tool.engine().loadState();
            printConflicts(inv.out, tool.engine(), c.store());
        } else if (what == "use-mine" || what == "dismiss") {
            // use-mine puts this device's version back as a change of its own, which the next run
            // sends; dismiss only takes the entry off the list.
            expectArgs(inv, 2, 2);
            tool.engine().loadState();
            const auto& list = tool.engine().conflicts();
            auto found = std::find_if(list.begin(), list.end(), [&](const auto& x) { return x.key == inv.args[1]; });
            if (found == list.end()) throw UserError("There is no sync conflict for " + inv.args[1] + ".");
            if (what == "use-mine") {
                c.syncStore().applyRemote(found->key, found->mine);
                c.persist();
            }
            tool.engine().forgetConflict(inv.args[1]);
        } else if (what == "reassign") {
            // The records of a parent that no longer exists go to one that does.
            expectArgs(inv, 3, 3);
            moveOrphans(c, orphansOf(c.store(), inv.args[1]), inv.args[2]);
        } else if (what == "delete-orphans") {
            expectArgs(inv, 2, 2);
            deleteOrphans(c, orphansOf(c.store(), inv.args[1]));
        } else if (what == "status") {
            expectArgs(inv, 1, 1);
            tool.engine().loadState();
            printStatus(inv.out, tool.engine());
        } else {
            throw UsageError("unknown sync command '" + what + "'");
        }
    } catch (const SyncError& e) {
        throw UserError(c.translate(e.what()));
    }
    return 0;
}

} // namespace

std::vector<CommandInfo> syncCommands() {
    return {
        {"sync",
         "sync on --server URL [--password-stdin] [--new-password] (asks for the password and the account key) | sync "
         "now | sync off | sync status | sync conflicts | sync use-mine KEY | sync dismiss KEY | sync reassign "
         "MISSING_ID "
         "TO_ID | sync delete-orphans MISSING_ID",
         syncCommand, Access::write}};
}

} // namespace tallivant::cli

// sync on | now | off | status: the sync of the window, run on this thread and waited for.
#include "cli.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/sync_coordinator.h"
#include "sync/encrypted_sync_engine.h"
#include "sync/engine_factory.h"

#include <ostream>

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

SyncEnableArgs enableArgs(const std::vector<std::string>& args) {
    SyncEnableArgs out;
    bool server = false, account = false, password = false;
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
        } else if (a == "--new-password") {
            out.newPassword = true;
        } else {
            throw UsageError("unknown argument '" + a + "' for sync on");
        }
    }
    if (!server || !account || !password) throw UsageError("sync on needs --server, --account and --password");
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

int syncCommand(Invocation& inv) {
    if (inv.args.empty()) throw UsageError("sync needs on, now, off or status");
    const std::string& what = inv.args[0];
    AppController& c = inv.controller;
    SyncTool tool(c);
    try {
        if (what == "on") {
            SyncEnableArgs args = enableArgs(inv.args);
            tool.coordinator.turnSyncOn(args);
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
    return {{"sync",
             "sync on --server URL --account KEY --password P [--new-password] | sync now | sync off | sync status",
             syncCommand, Access::write}};
}

} // namespace tallivant::cli

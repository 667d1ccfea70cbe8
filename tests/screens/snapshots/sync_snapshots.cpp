/*
 * Renders the shell's last section once for each prepared sync state and hands the widget to
 * `save` under a fixed name. Each pass of the loop builds a new folder, controller and shell over
 * an engine whose answers come from one table row. The worker only queues its tasks, and the loop
 * decides whether they are run before the shell is built or left waiting, so that a run or a
 * turning on stays in progress. Three of the states also render the password dialog over the same
 * controller and shell.
 */
#include "sync_snapshots.h"

#include "core/clock.h"
#include "core/controller.h"
#include "screens/shell.h"
#include "screens/standard_pages.h"
#include "screens/sync_password_dialog.h"
#include "staff/app.h"
#include "support/local_time.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <deque>

using namespace tallivant;
using namespace tallivant::screens;

namespace {

// An engine that stays in the state it is given.
struct FixedEngine : SyncEngine {
    bool on = false;
    std::optional<std::int64_t> last;
    std::optional<std::string> error;
    std::vector<SyncConflict> conflicts_;
    // Left empty so that the fields filled in by the factory are not overwritten.
    void loadState() override {}
    std::vector<SyncConflict> conflicts() const override { return conflicts_; }
    bool isOn() const override { return on; }
    int run(StoreAdapter&) override { return 0; }
    void enable(const SyncEnableArgs&) override {}
    void reset() override {}
    std::optional<std::int64_t> lastSyncTime() const override { return last; }
    std::optional<std::string> syncErrorText() const override { return error; }
    std::optional<std::string> serverAddress() const override { return "https://sync.example.com"; }
};

// A worker that never gets round to its tasks: the section stays mid-way.
struct StalledWorker : Executor {
    // Tasks go in at the back and the loop below takes them from the front, so they run in the
    // order they were given.
    std::deque<std::function<void()>> held;
    void run(std::function<void()> task) override { held.push_back(std::move(task)); }
};

// The day is the one the controller's clock is fixed to, so 9:41 here is a time of today.
std::int64_t localMillis(int hour, int minute) {
    return test::localMillis({2026, 12, 4}, hour, minute);
}

// Handling one event can post others, such as layout requests and repaints, so a few passes are
// made before the widget is read or saved.
void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

void renderSyncSection(int width, const std::function<void(AppController&)>& localize,
                       const std::function<void(const QString& name, QWidget& shown)>& save) {
    enum class Run { none, syncing, turningOn };
    // `on`, `last` and `error` are copied into the engine, while `run` picks the work left
    // unfinished. Turning on goes with `on` false, because the engine is not on until that work is
    // done.
    struct State {
        const char* name;
        bool on;
        std::optional<std::int64_t> last;
        std::optional<std::string> error;
        Run run;
    };
    // Rows differ in as little as possible: today, earlier and never differ only in `last`. The
    // earlier row takes off 3 × 86,400,000 = 259,200,000 ms, which leads from 4 December back to 1
    // December.
    const State states[] = {
        {"sync-off", false, {}, {}, Run::none},
        {"sync-off-error",
         false,
         {},
         "The sync password was changed on another device. Turn sync on again with the new password.",
         Run::none},
        {"sync-turning-on", false, {}, {}, Run::turningOn},
        {"sync-syncing", true, localMillis(9, 41), {}, Run::syncing},
        {"sync-failed", true, localMillis(9, 41), "No connection. Sync will try again later.", Run::none},
        {"sync-on-never", true, {}, {}, Run::none},
        {"sync-on-today", true, localMillis(9, 41), {}, Run::none},
        {"sync-on-earlier", true, localMillis(9, 41) - 3LL * 24 * 3600 * 1000, {}, Run::none},
        {"sync-conflicts", true, localMillis(9, 41), {}, Run::none},
    };
    for (const State& state : states) {
        // The objects the services point to are declared before the controller, so they are
        // destroyed after it and its pointers stay valid to the end.
        QTemporaryDir folder;
        FixedDayClock clock(Date{2026, 12, 4});
        StalledWorker worker;
        InlineDispatcher dispatcher;
        AppController::Services services;
        services.clock = &clock;
        services.executor = &worker;
        services.dispatcher = &dispatcher;
        services.syncEngineFactory = [&state](DocumentFolder&) {
            auto engine = std::make_unique<FixedEngine>();
            engine->on = state.on;
            engine->last = state.last;
            engine->error = state.error;
            // The view makes this a comparison of characters; two `const char*` would compare
            // addresses.
            if (state.name == std::string_view("sync-conflicts"))
                engine->conflicts_ = {
                    {"employees/E1", R"({"name":"Mehreen Qazi","salary":85000})",
                     R"({"name":"Mehreen Qazi","salary":90000})", false, 0},
                    {"employees/E2", R"({"name":"Bilal Chaudhry","dept":"Stores"})",
                     R"({"name":"Bilal Chaudhry","dept":"Counter"})", true, 0},
                    {"employees/E3", {}, {}, false, 0, SyncConflict::Kind::renumbered, "EMP-0007", "EMP-0008"},
                };
            return engine;
        };
        AppController controller(staff::app(), DocumentFolder(staff::app().id, folder.path().toStdString()), services);
        controller.start();
        // Done before the shell is built, so its pages are created in the language to be shown.
        localize(controller);
        if (state.name == std::string_view("sync-conflicts")) {
            // A record renumbered by sync, and records of an employee deleted on another device.
            StoreAdapter& pulled = controller.syncStore();
            // E3 is the employee named by the renumbered conflict, already carrying its second
            // number, EMP-0008. No E9 is put in, which leaves the attendance and advance records
            // below without an employee.
            pulled.applyRemote("employees/E3", R"({"name":"Farida Okonjo","number":"EMP-0008","status":"Active"})");
            pulled.applyRemote("employees/E4", R"({"name":"Tahir Bashir","number":"EMP-0003","status":"Active"})");
            pulled.applyRemote("attendance/A1", R"({"employee":"E9","date":"2026-12-03","status":"Present"})");
            pulled.applyRemote("attendance/A2", R"({"employee":"E9","date":"2026-12-04","status":"Present"})");
            pulled.applyRemote("advances/V1", R"({"employee":"E9","date":"2026-12-02","amount":1500})");
        }
        // Starting with sync on begins a run; it ends at once unless the state is the run itself.
        while (state.run != Run::syncing && !worker.held.empty()) {
            // Taken off the queue before it runs, since a task may queue another; the loop then
            // runs that one too.
            std::function<void()> task = std::move(worker.held.front());
            worker.held.pop_front();
            task();
        }
        Shell shell(controller, standardPages());
        shell.resize(width, 720);
        shell.show();
        shell.selectSection(shell.sectionCount() - 1);
        // Nothing empties the queue from here on, so the work these calls ask for never finishes
        // and the section is shown in progress.
        if (state.run == Run::syncing) controller.syncNow();
        if (state.run == Run::turningOn) controller.turnSyncOn({"https://sync.example.com", "key", "password", false});
        settle();
        // The scroll range is known only once the layout is done, so this has to follow `settle`.
        if (auto* scroll = shell.sectionPage()->findChild<QScrollArea*>())
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        save(QString::fromLatin1(state.name), shell);

        if (state.run == Run::none &&
            (state.name == std::string_view("sync-off") || state.name == std::string_view("sync-on-today"))) {
            // Of the two states let in here, sync-off gives the turning-on dialog and
            // sync-on-today the one for a new password.
            const auto mode = state.on ? SyncPasswordDialog::Mode::newPassword : SyncPasswordDialog::Mode::turnOn;
            SyncPasswordDialog dialog(controller, mode, &shell);
            dialog.findChild<QLineEdit*>(QStringLiteral("account"))->setText(QStringLiteral("acct-5f2c"));
            dialog.findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral("correct horse"));
            dialog.adjustSize();
            save(QString::fromLatin1(state.on ? "sync-dialog-new-password" : "sync-dialog-turn-on"), dialog);
        }
        // The run is still held by the worker, so this dialog is shown while it has to wait.
        if (state.run == Run::syncing) {
            SyncPasswordDialog dialog(controller, SyncPasswordDialog::Mode::newPassword, &shell);
            dialog.adjustSize();
            save(QStringLiteral("sync-dialog-waiting"), dialog);
        }
    }
}

// The window as holmcrest shows it, with the program's own sync engine (libcurl, the Secret
// Service), driven through the sync section. window_sync.py runs it against the service's test
// double and checks the outcome from another device.
//   window_sync_check on DATA_DIR SERVER ACCOUNT PASSWORD   turn sync on with a new employee
//   window_sync_check close DATA_DIR                          close the window during the start's run
#include "app/app_root.h"
#include "core/controller.h"
#include "screens/dialogs.h"
#include "screens/message_bar.h"
#include "screens/shell.h"
#include "screens/sync_section.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>

using namespace tallivant;
using namespace tallivant::screens;

namespace {

constexpr int kPatienceMs = 60'000;

int fail(const char* what) {
    std::fprintf(stderr, "window_sync_check: %s\n", what);
    return 1;
}

int turnOn(AppRoot& root, const QString& server, const QString& account, const QString& password) {
    Shell& shell = *root.shell();
    AppController& c = *root.controller();
    RecordMap values;
    values.set("name", std::string("Asha Window"));
    values.set("status", std::string("Active"));
    values.set("shift", std::string("09:00"));
    values.set("salary", 30000.0);
    Record asha = c.newRecord("employees", values);
    c.saveRecord(asha);

    shell.selectSection(shell.sectionCount() - 1);
    auto* section = shell.findChild<SyncSection*>("syncSection");
    if (!section) return fail("no sync section on the last section's page");
    testing::setNextDialogAnswer([&](QDialog& d) {
        d.findChild<QLineEdit*>("server")->setText(server);
        d.findChild<QLineEdit*>("account")->setText(account);
        d.findChild<QLineEdit*>("password")->setText(password);
        return int(QDialog::Accepted);
    });
    section->findChild<QPushButton*>("turnSyncOn")->click();
    if (!QTest::qWaitFor([&] { return !shell.messageBar()->text().isEmpty(); }, kPatienceMs))
        return fail("no notice after turning on");
    std::printf("notice: %s\n", qPrintable(shell.messageBar()->text()));
    return shell.messageBar()->text() == QStringLiteral("Sync is on.") ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) return fail("usage: window_sync_check on|close DATA_DIR [SERVER ACCOUNT PASSWORD]");
    const std::string mode = argv[1];
    auto* root = new AppRoot(std::string(argv[2]));
    root->resize(1280, 720);
    root->show();
    if (!QTest::qWaitFor([&] { return root->shell() != nullptr; }, kPatienceMs))
        return fail("the window never started");
    int status = 0;
    if (mode == "on" && argc == 6) {
        status = turnOn(*root, QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                        QString::fromLocal8Bit(argv[5]));
    } else if (mode == "close") {
        // Sync is on, so the start began a run; the service is told to answer it slowly.
        if (!QTest::qWaitFor([&] { return root->controller()->syncing(); }, kPatienceMs)) return fail("no run started");
    } else {
        return fail("unknown mode");
    }
    QElapsedTimer closing;
    closing.start();
    delete root; // as when the window is closed
    std::printf("closed in %lld ms\n", static_cast<long long>(closing.elapsed()));
    return status;
}

/*
 * Drives the shell through one whole import, from the menu action to the undo, and hands over a
 * picture along the way. For the run it replaces the file dialogs, which answer with a prepared
 * temporary CSV, and the file reader, which blocks on a promise until the progress picture is
 * taken. Later steps run the event loop until the wanted widgets appear; a wait that runs out
 * skips what depends on it. Both replacements must be taken out before returning, because the
 * dialogs object is a local variable.
 */
#include "import_snapshots.h"

#include "file_dialogs.h"
#include "import_action.h"
#include "import_review_page.h"
#include "message_bar.h"
#include "record_list_page.h"
#include "shell.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThreadPool>
#include <future>

namespace tallivant::screens {

namespace {

// Answers without opening a window: an open request gets the fixed path, a save request gets none.
class OneAnswer : public FileDialogs {
public:
    explicit OneAnswer(QString path)
        : m_path(std::move(path)) {}
    std::optional<QString> saveFile(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> openFile(QWidget*, const QString&, const QString&) override { return m_path; }

private:
    QString m_path;
};

// Lets the window work until `done` holds, for at most ten seconds.
template <typename Done> bool serveUntil(Done done) {
    QDeadlineTimer deadline(10000);
    // Each pass handles events for about 20 ms at most. The check after the loop also counts a
    // state reached in the last pass.
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

void renderImportStates(Shell& shell, const std::function<void(const QString& name)>& save) {
    RecordListPage* list = nullptr;
    // Stops at the first section whose page is a record list and leaves that section selected.
    for (int i = 0; i < shell.sectionCount() && !list; ++i) {
        shell.selectSection(i);
        list = qobject_cast<RecordListPage*>(shell.sectionPage());
    }
    if (!list || !list->findChild<QAction*>(QStringLiteral("importCsv"))) return;

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("new-staff.csv"));
    QFile file(path);
    // Returning here needs no restoring, as nothing is replaced yet. In the rows below, the quotes
    // keep "38,500" in one field, 31/02/2024 is not a real date, "twelve" is not a number and the
    // last row has no name.
    if (!file.open(QIODevice::WriteOnly)) return;
    // Headed as a spreadsheet kept by hand: two of its columns are not named as the fields are.
    file.write("Full name,Department,Monthly pay,Phone,Date joined\n"
               "Zara Khan,Sales,41000,0300 1234567,01/03/2024\n"
               "Yusuf Ali,Bakery,\"38,500\",,31/02/2024\n"
               "Mariam Noor,Accounts,twelve,0321 7654321,2024-05-06\n"
               ",Store,30000,,\n");
    // Closing flushes the rows to disk before the import opens the same path.
    file.close();

    OneAnswer dialogs(path);
    setFileDialogs(&dialogs);
    // The read waits until its picture is taken.
    auto release = std::make_shared<std::promise<void>>();
    // A std::function needs a copyable callable, so the reader holds a shared future; once
    // released, further reads pass straight through.
    std::shared_future<void> released = release->get_future().share();
    setImportReader([released](const std::string& p) {
        released.wait();
        return readImportPath(p);
    });

    shell.messageBar()->hide();
    list->findChild<QAction*>(QStringLiteral("importCsv"))->trigger();
    auto progress = [&] { return shell.findChild<QWidget*>(QStringLiteral("importProgress")); };
    if (progress()) save(QStringLiteral("import-progress"));
    release->set_value();
    MessageBar* bar = shell.messageBar();
    auto review = [&] { return qobject_cast<ImportReviewPage*>(shell.topPage()); };
    if (serveUntil([&] { return !progress() && review() && !review()->checking(); })) {
        save(QStringLiteral("import-review"));
        // The person matches the two columns the automatic matching left out.
        auto pick = [&](int column, const char* field) {
            // A key the drop-down lacks gives index -1, which clears the selection.
            if (QComboBox* box = review()->columnChoice(column))
                box->setCurrentIndex(box->findData(QString::fromUtf8(field), ImportReviewPage::kFieldKeyRole));
        };
        // Columns count from zero: 0 is "Full name", 2 is "Monthly pay" and 4 is "Date joined".
        pick(0, "name");
        pick(2, "salary");
        pick(4, "joined");
        save(QStringLiteral("import-review-matched"));
        // Further down: the rows as they would be stored and what is wrong with them.
        if (auto* scroll = review()->findChild<QScrollArea*>()) {
            if (auto* problems = review()->findChild<QLabel*>(QStringLiteral("importProblems")))
                scroll->ensureWidgetVisible(problems, 0, 20);
            save(QStringLiteral("import-review-problems"));
        }
        if (auto* button = shell.findChild<QPushButton*>(QStringLiteral("importRows"))) button->click();
    }
    if (serveUntil([&] { return !progress() && bar->actionButton()->isVisible(); }))
        save(QStringLiteral("import-undo"));
    if (bar->actionButton()->isVisible()) bar->actionButton()->click();
    bar->hide();
    // Closes the review page if it is still on top, for instance when a wait ran out.
    if (review()) shell.closePage(review());

    // Jobs in the global pool end before the reader is reset and the temporary folder is deleted.
    QThreadPool::globalInstance()->waitForDone();
    setImportReader(nullptr);
    setFileDialogs(nullptr);
}

} // namespace tallivant::screens

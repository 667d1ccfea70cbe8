#include "import_snapshots.h"

#include "file_dialogs.h"
#include "import_action.h"
#include "message_bar.h"
#include "record_list_page.h"
#include "shell.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <future>

namespace tallivant::screens {

namespace {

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
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

void renderImportStates(Shell& shell, const std::function<void(const QString& name)>& save) {
    RecordListPage* list = nullptr;
    for (int i = 0; i < shell.sectionCount() && !list; ++i) {
        shell.selectSection(i);
        list = qobject_cast<RecordListPage*>(shell.sectionPage());
    }
    if (!list || !list->findChild<QAction*>(QStringLiteral("importCsv"))) return;

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("new-staff.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write("Name,Department,Monthly salary,Phone\n"
               "Zara Khan,Sales,41000,0300 1234567\n"
               "Yusuf Ali,Store,\"38,500\",\n"
               "Mariam Noor,Accounts,52000,0321 7654321\n");
    file.close();

    OneAnswer dialogs(path);
    setFileDialogs(&dialogs);
    // The read waits until its picture is taken.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    setImportReader([released](const std::string& p) {
        released.wait();
        return readImportPath(p);
    });

    list->findChild<QAction*>(QStringLiteral("importCsv"))->trigger();
    auto progress = [&] { return shell.findChild<QWidget*>(QStringLiteral("importProgress")); };
    if (progress()) save(QStringLiteral("import-progress"));
    release->set_value();
    MessageBar* bar = shell.messageBar();
    if (serveUntil([&] { return !progress() && bar->actionButton()->isVisible(); }))
        save(QStringLiteral("import-undo"));
    if (bar->actionButton()->isVisible()) bar->actionButton()->click();
    bar->hide();

    QThreadPool::globalInstance()->waitForDone();
    setImportReader(nullptr);
    setFileDialogs(nullptr);
}

} // namespace tallivant::screens

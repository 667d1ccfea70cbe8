#include "import_action.h"

#include "core/controller.h"
#include "core/errors.h"
#include "exchange/import_rows.h"
#include "exchange/import_undo.h"
#include "file_dialogs.h"
#include "import_review_page.h"
#include "theme.h"
#include "ui_text.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <memory>

namespace tallivant::screens {

namespace {

ImportReader& readerOverride() {
    static ImportReader reader;
    return reader;
}

// What the worker hands back: the rows, or what stopped the read, shown once back on the UI thread.
struct ReadOutcome {
    std::optional<ImportTable> rows;
    std::exception_ptr failure;
};

// The card that floats where messages show while a file is read, with a busy bar and "Cancel".
// It owns the read: when it goes (cancelled, or the window closed) the rows read are dropped and
// nothing is imported. The worker itself holds only the path and its own result, so it may finish
// after the window is gone.
class ImportProgress : public QWidget {
public:
    ImportProgress(QWidget* host, Navigator& navigator, AppController& controller, std::string table,
                   const QString& path)
        : QWidget(host)
        , m_navigator(navigator)
        , m_controller(controller)
        , m_table(std::move(table))
        , m_path(path)
        , m_stamp(fileStamp(path))
        , m_label(new QLabel(this))
        , m_bar(new QProgressBar(this))
        , m_cancel(new QPushButton(this)) {
        setObjectName(QStringLiteral("importProgress"));
        m_label->setObjectName(QStringLiteral("importProgressText"));
        m_label->setTextFormat(Qt::PlainText);
        m_label->setText(shown(controller, "Reading {file}…", {{"file", ss(QFileInfo(path).fileName())}}));
        m_label->setStyleSheet(QStringLiteral("color: %1;").arg(theme().colour(Role::inverseOnSurface).name()));
        // How far a read has got is not known, so the bar shows that work goes on.
        m_bar->setRange(0, 0);
        m_bar->setTextVisible(false);
        m_bar->setFixedHeight(4);
        m_bar->setStyleSheet(
            QStringLiteral("QProgressBar { border: none; background: %1; border-radius: 2px; }"
                           " QProgressBar::chunk { background: %2; border-radius: 2px; }")
                .arg(theme().colour(Role::outline).name(), theme().colour(Role::inversePrimary).name()));
        m_cancel->setObjectName(QStringLiteral("importCancel"));
        m_cancel->setText(shown(controller, "Cancel"));
        m_cancel->setCursor(Qt::PointingHandCursor);
        m_cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                               " min-height: 36px; min-width: 0; padding: 0 8px; }")
                                    .arg(theme().colour(Role::inversePrimary).name()));
        auto* text = new QVBoxLayout;
        text->setSpacing(10);
        text->addWidget(m_label);
        text->addWidget(m_bar);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 12, 8, 12);
        layout->setSpacing(8);
        layout->addLayout(text, 1);
        layout->addWidget(m_cancel, 0, Qt::AlignVCenter);
        connect(m_cancel, &QPushButton::clicked, this, &ImportProgress::drop);
        host->installEventFilter(this);

        const std::string file = ss(path);
        ImportReader reader = importReader();
        connect(&m_watcher, &QFutureWatcher<ReadOutcome>::finished, this, &ImportProgress::finish);
        m_watcher.setFuture(QtConcurrent::run([file, reader]() {
            ReadOutcome outcome;
            try {
                outcome.rows = reader(file);
            } catch (...) {
                outcome.failure = std::current_exception();
            }
            return outcome;
        }));
        place();
        show();
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) place();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        p.fillPath(path, theme().colour(Role::inverseSurface));
    }

private:
    void place() {
        const QWidget* host = parentWidget();
        const int width = std::min(host->width() - 32, 560);
        resize(width, heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height());
        move((host->width() - width) / 2, host->height() - height() - 16);
    }

    // Gone from the window at once, so that the next import can start; deleted once control is back
    // in the event loop. A read still running is left to finish, and its rows are dropped.
    void drop() {
        m_watcher.disconnect(this);
        setObjectName(QString());
        hide();
        deleteLater();
    }

    void finish() {
        ReadOutcome outcome = m_watcher.future().takeResult();
        drop();
        if (!outcome.rows) {
            try {
                if (outcome.failure) std::rethrow_exception(outcome.failure);
            } catch (const std::exception& e) {
                m_navigator.showMessage(shownError(m_controller, e));
            }
            return;
        }
        // The rows are reviewed before anything is saved.
        m_navigator.pushPage(
            new ImportReviewPage(m_navigator, m_controller, m_table, m_path, std::move(*outcome.rows), m_stamp));
    }

    Navigator& m_navigator;
    AppController& m_controller;
    std::string m_table;
    QString m_path;
    FileStamp m_stamp;
    QLabel* m_label;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    QFutureWatcher<ReadOutcome> m_watcher;
};

} // namespace

std::optional<QString> pickImportFile(QWidget* parent, const AppController& controller) {
    return fileDialogs().openFile(parent, shown(controller, "Import from CSV or Excel"),
                                  shown(controller, "CSV or Excel files") +
                                      QStringLiteral(" (*.csv *.tsv *.txt *.xlsx *.xlsm)"));
}

void importFromFile(Navigator& navigator, AppController& controller, QWidget* parent, const std::string& table) {
    // The card floats over the whole window (the shell when the navigator is one), which outlives
    // the list page that asked: a rebuild may replace that page while the file is read.
    auto* host = dynamic_cast<QWidget*>(&navigator);
    if (!host) host = parent->window();
    if (auto* running = host->findChild<QWidget*>(QStringLiteral("importProgress"), Qt::FindDirectChildrenOnly)) {
        running->raise();
        return;
    }
    const std::optional<QString> path = pickImportFile(parent, controller);
    if (!path) return;
    new ImportProgress(host, navigator, controller, table, *path);
}

ImportReader importReader() {
    return readerOverride() ? readerOverride() : ImportReader(readImportPath);
}

void setImportReader(ImportReader reader) {
    readerOverride() = std::move(reader);
}

} // namespace tallivant::screens

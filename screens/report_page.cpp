/*
 * Shows one report as a table and prints, exports or acts on it. rebuild asks the report
 * definition for its table, keeps it in m_table and lays out the page from it; printing and the
 * CSV and XLSX exports reuse that kept table, so they give the same rows as the screen. The batch
 * commands instead build their documents from the store when chosen. barActions puts the commands
 * in a menu, and what happened is told through navigator messages.
 */
#include "report_page.h"

#include "core/controller.h"
#include "core/errors.h"
#include "core/format.h"
#include "exchange/csv_export.h"
#include "exchange/pdf/batch_pdf.h"
#include "exchange/pdf/letterhead.h"
#include "exchange/report_document.h"
#include "exchange/xlsx_writer.h"
#include "file_dialogs.h"
#include "icons.h"
#include "page_scroll.h"
#include "print_dialogs.h"
#include "report_table_view.h"
#include "top_bar.h"
#include "ui_text.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallivant::screens {

namespace {

constexpr int kMargin = 20;

} // namespace

// The scroll area has to exist before rebuild, which puts the page's body into it.
ReportPage::ReportPage(Navigator& navigator, AppController& controller, const ReportDef& report, PrintHandler print,
                       QWidget* parent)
    : Page(navigator, parent)
    , m_c(controller)
    , m_report(report)
    , m_print(std::move(print)) {
    setObjectName(QStringLiteral("reportPage"));
    m_scroll = fillWithScrollArea(this);
    rebuild();
}

QString ReportPage::title() const {
    return shown(m_c, m_report.title);
}

// Makes the whole body anew, not just the table, because whether a second table is shown, and with
// it how the height is shared, can change with the data.
void ReportPage::rebuild() {
    m_table = m_report.build(m_c.store());
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("scrollBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(16);
    auto* description = new QLabel(shown(m_c, m_report.description));
    description->setObjectName(QStringLiteral("description"));
    description->setProperty("role", "muted");
    description->setWordWrap(true);
    column->addWidget(description);
    // A set-apart part without rows counts as none, so no heading stands over an empty table.
    const bool aside = m_table.aside && !m_table.aside->rows.empty();
    // A lone table takes the height left and scrolls itself, so its sideways scroll bar stays in
    // sight at the bottom of the window. With a second table below it (the people set apart),
    // both keep their own height and the page scrolls.
    m_view = new ReportTableView(m_c, m_table, nullptr,
                                 aside ? ReportTableView::Height::allRows : ReportTableView::Height::fillSpace);
    // The stretch goes with the height mode chosen above: a lone table gets 1 and grows with the
    // window, while one with a second table below gets 0 and keeps the height of its rows.
    column->addWidget(m_view, aside ? 0 : 1);
    if (aside) {
        auto* heading = new QLabel(shown(m_c, m_table.aside->heading));
        heading->setObjectName(QStringLiteral("asideHeading"));
        heading->setProperty("role", "section");
        heading->setWordWrap(true);
        column->addWidget(heading);
        // The second table takes over the headers and the money columns of the main one, so its
        // cells are read and formatted the same way, and it has no set-apart part of its own.
        ReportTable apart{m_table.headers, m_table.aside->rows, std::nullopt, m_table.moneyColumns};
        auto* asideView = new ReportTableView(m_c, apart);
        asideView->setObjectName(QStringLiteral("asideTable"));
        column->addWidget(asideView);
    }
    // With two tables the stretch takes the height left over and keeps both at the top; with one
    // it gets 0, so that it does not compete with the table.
    column->addStretch(aside ? 1 : 0);
    replaceScrollBody(m_scroll, body);
}

// Builds a new button and menu on each call. Which actions are offered is decided here, not when
// the menu opens, so a change in the store shows in the menu after the next call.
QList<QWidget*> ReportPage::barActions() {
    QToolButton* more = iconButton(QStringLiteral("more_vert"), shown(m_c, "More"));
    more->setObjectName(QStringLiteral("more"));
    auto* menu = new QMenu(more);
    QAction* print =
        menu->addAction(icon(QStringLiteral("print"), Role::onSurfaceVariant, 20), shown(m_c, "Print or save PDF"));
    print->setObjectName(QStringLiteral("printPdf"));
    connect(print, &QAction::triggered, this, &ReportPage::printReport);
    QAction* exportAction =
        menu->addAction(icon(QStringLiteral("download"), Role::onSurfaceVariant, 20), shown(m_c, "Export CSV"));
    exportAction->setObjectName(QStringLiteral("exportCsv"));
    connect(exportAction, &QAction::triggered, this, &ReportPage::exportCsv);
    QAction* exportXlsx =
        menu->addAction(icon(QStringLiteral("download"), Role::onSurfaceVariant, 20), shown(m_c, "Export XLSX"));
    exportXlsx->setObjectName(QStringLiteral("exportXlsx"));
    connect(exportXlsx, &QAction::triggered, this, &ReportPage::exportXlsx);
    // printAll and saveAsFiles use the batch without testing for it, so they rely on being offered
    // only under this condition.
    if (m_report.batch) {
        menu->addSeparator();
        QAction* printAll = menu->addAction(icon(QStringLiteral("print"), Role::onSurfaceVariant, 20),
                                            shown(m_c, m_report.batch->printLabel));
        printAll->setObjectName(QStringLiteral("printAll"));
        connect(printAll, &QAction::triggered, this, &ReportPage::printAll);
        QAction* saveFiles = menu->addAction(icon(QStringLiteral("folder"), Role::onSurfaceVariant, 20),
                                             shown(m_c, m_report.batch->saveLabel));
        saveFiles->setObjectName(QStringLiteral("saveFiles"));
        connect(saveFiles, &QAction::triggered, this, &ReportPage::saveAsFiles);
    }
    for (const ReportAction& action : m_report.actions) {
        // An action without an availability test is offered in any state of the store.
        if (action.available && !action.available(m_c.store())) continue;
        menu->addSeparator();
        QAction* item =
            menu->addAction(icon(QStringLiteral("lock"), Role::onSurfaceVariant, 20), shown(m_c, action.label));
        item->setObjectName(QString::fromStdString(action.id));
        // The action is captured by reference to its entry in the report definition, so that list
        // must stay as it is for as long as the menu can be used.
        connect(item, &QAction::triggered, this, [this, &action] { runAction(action); });
    }
    more->setMenu(menu);
    more->setPopupMode(QToolButton::InstantPopup);
    return {more};
}

// Does nothing without a print handler. The table is the one kept by rebuild, while the period and
// the note are read from the store now; a report that lacks either passes an empty string for it.
void ReportPage::printReport() {
    // Printed documents stay in English: the title as declared, not as shown.
    if (m_print)
        m_print(this, reportToDocument(m_report.title, m_table, m_c.store(),
                                       m_report.period ? m_report.period(m_c.store()) : std::string(),
                                       m_report.note ? m_report.note(m_c.store()) : std::string()));
}

namespace {

// The name the batch prints under, with the period it covers ("Payslips December 2026").
std::string batchTitle(const ReportDef& report, const RecordStore& store) {
    std::string title = report.batch->title;
    if (report.period) title += " " + report.period(store);
    return title;
}

} // namespace

// The documents are built afresh from the store, so they may hold newer data than the table on the
// page.
void ReportPage::printAll() {
    const std::vector<BatchDocument> documents = m_report.batch->build(m_c.store());
    if (documents.empty()) {
        navigator().showMessage(shown(m_c, "Nothing to show yet."));
        return;
    }
    printBatchWithDialog(navigator(), m_c, this, documents, batchTitle(m_report, m_c.store()));
}

// Asks for everything first and writes last: the folder, whether to replace files, then the
// password. Turning down any of them returns before a file is written.
void ReportPage::saveAsFiles() {
    const QString title = shown(m_c, m_report.batch->saveLabel);
    const std::vector<BatchDocument> documents = m_report.batch->build(m_c.store());
    // Checked before the folder dialog, so nobody has to choose a folder when there is nothing to
    // put in it.
    if (documents.empty()) {
        navigator().showMessage(shown(m_c, "Nothing to show yet."));
        return;
    }
    const std::optional<QString> folder = fileDialogs().chooseFolder(this, title);
    if (!folder) return;
    try {
        // Everything that can be found out before writing is: a folder that takes no files, and
        // files that would be replaced.
        const BatchFilePlan plan = planBatchFiles(folder->toStdString(), documents);
        if (!plan.existing.empty()) {
            std::string names;
            // Names at most five files to keep the question short. With seven in the way it lists
            // five followed by "…", while {n} still says 7.
            for (std::size_t i = 0; i < plan.existing.size() && i < 5; ++i)
                names += (names.empty() ? "" : ", ") + plan.existing[i];
            if (plan.existing.size() > 5) names += ", …";
            if (!fileDialogs().ask(this, title,
                                   shown(m_c, "{n} of these files are already in the folder: {names}. Replace them?",
                                         {{"n", std::to_string(plan.existing.size())}, {"names", names}})))
                return;
        }
        // Payslips travel by e-mail and chat: a password keeps them from whoever else sees them.
        const std::optional<QString> password =
            fileDialogs().askPassword(this, title, shown(m_c, "Password to open the files (leave empty for none):"));
        // Cancelling gives no value and stops the saving; an empty password is a value and goes
        // on, for files without one.
        if (!password) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Undoes the wait cursor on every way out of the block, also when saving throws. The catch
        // below runs after that, so the error message appears with the normal cursor back.
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        // A file a payslip takes some milliseconds (tens with a password): for a big staff the
        // saving shows how far it has come rather than a window that seems to hang.
        QProgressDialog progress(title, QString(), 0, static_cast<int>(documents.size()), this);
        // The empty button text in the constructor leaves out the Cancel button, so the saving
        // cannot be stopped from this dialog.
        progress.setObjectName(QStringLiteral("batchProgress"));
        // Besides blocking the window while files are written, modality makes setValue process
        // events, and that is what lets the bar repaint during this loop on the interface thread.
        progress.setWindowModality(Qt::WindowModal);
        // The dialog appears only if the work is expected to take longer than half a second, so a
        // small batch does not make it flash up.
        progress.setMinimumDuration(500);
        // Starts the dialog's clock, from which it judges how long the whole job will take.
        progress.setValue(0);
        saveBatchFiles(readLetterhead(m_c.store()), documents, plan, password->toStdString(),
                       [&progress](std::size_t done) { progress.setValue(static_cast<int>(done)); });
        navigator().showMessage(shown(
            m_c, "Saved {n} files in {folder}.",
            {{"n", std::to_string(documents.size())}, {"folder", QDir::toNativeSeparators(*folder).toStdString()}}));
    } catch (const std::exception& e) {
        navigator().showMessage(shown(
            m_c, "Could not save {file}: {error}",
            {{"file", QDir::toNativeSeparators(*folder).toStdString()}, {"error", shownMessage(e, m_c.translator())}}));
    }
}

// The questions are asked in order and the first "no" ends it before the action has run. An action
// without questions runs at once.
void ReportPage::runAction(const ReportAction& action) {
    const QString title = shown(m_c, action.label);
    if (action.questions)
        for (const ShownText& q : action.questions(m_c.store()))
            if (!fileDialogs().ask(this, title, shown(m_c, q.text, q.values))) return;
    try {
        const ShownText done = action.run(m_c);
        // The action returns its own closing message as a text with values, so it is translated
        // here and not by the action.
        navigator().showMessage(shown(m_c, done.text, done.values));
    } catch (const UserError& e) {
        // To be shown as a message, a refusal has to be thrown as UserError; other exceptions are
        // not caught here.
        navigator().showMessage(shownError(m_c, e));
    }
}

void ReportPage::exportCsv() {
    saveExport("Export CSV", reportFileName(m_report.title), [this] { return reportCsv(m_table); });
}

void ReportPage::exportXlsx() {
    std::string name = reportFileName(m_report.title);
    // Swaps the last four characters, so it counts on reportFileName ending in an extension of
    // that length: "payroll.csv" becomes "payroll.xlsx". A name shorter than four characters would
    // make the position wrap around and replace throw.
    name.replace(name.size() - 4, 4, ".xlsx");
    saveExport("Export XLSX", name,
               [this] { return reportXlsx(m_table, m_report.title, moneyFormat(m_c.store()).decimals); });
}

// The shared path of both exports. The action text serves as the title of the file dialog and of
// the read-only question, and the bytes come from a function so that nothing is built if the
// person cancels.
void ReportPage::saveExport(const char* action, const std::string& suggested,
                            const std::function<std::string()>& bytes) {
    const std::optional<QString> path = fileDialogs().saveFile(this, shown(m_c, action), qs(suggested));
    if (!path) return;
    const std::string name = QFileInfo(*path).fileName().toStdString();
    try {
        // bytes() runs inside the try and before saveChosenFile begins, so a failure while
        // building the content is reported like a failure to write, with the chosen file not yet
        // touched. A false result ends without a message.
        if (!saveChosenFile(this, shown(m_c, action),
                            shown(m_c, "{file} is read-only. Replace it anyway?", {{"file", name}}), *path, bytes()))
            return;
        navigator().showMessage(shown(m_c, "Saved {file}.", {{"file", name}}));
    } catch (const std::exception& e) {
        navigator().showMessage(shown(m_c, "Could not save {file}: {error}",
                                      {{"file", name}, {"error", shownMessage(e, m_c.translator())}}));
    }
}

} // namespace tallivant::screens

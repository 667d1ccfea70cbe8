/*
 * Tests the report pages in the full window: the tables they show, how columns fit or scroll,
 * printing, payslips, export, and closing and reopening a month. The fixture puts a fake print
 * service and fake file dialogs in place of the program's, then builds the shell on a sample
 * company. A test sets the answers of the fakes, opens a page, mostly through its card, and
 * triggers an action. It then reads the outcome from the fakes, the files on disk, the message bar
 * and the store.
 */
#include "exchange/pdf/print_service.h"
#include "platform/print_dialog.h"
#include "screens/card.h"
#include "screens/detail_page.h"
#include "screens/file_dialogs.h"
#include "screens/message_bar.h"
#include "screens/print_dialogs.h"
#include "screens/report_page.h"
#include "screens/report_table_view.h"
#include "screens/reports_page.h"
#include "screens/shell.h"
#include "screens/standard_pages.h"
#include "staff/closing.h"
#include "support/records.h"
#include "support/temp_dir.h"
#include "window_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <gtest/gtest.h>
#include <tuple>

namespace tallivant::screens::test {
namespace {

using tallivant::test::TempDir;

// Keeps what reached the print dialog: the job and its PDF, and answers as the user would.
class FakePrintService : public PrintService {
public:
    // What print() returns when `fail` is off; when it is on, this is never reached.
    PrintOutcome answer = PrintOutcome::finished;
    bool fail = false;
    int calls = 0;
    std::string name;
    QByteArray pdf;
    std::size_t pages = 0;

    // The call is counted before the failure is thrown, so a failed attempt counts as well, while
    // the name, PDF and page number of an earlier job stay as they were. Of the layout only the
    // number of pages is kept, since the job's pointer need not be valid after the call; a job
    // without a layout counts as zero pages.
    PrintOutcome print(const PrintJob& job) override {
        ++calls;
        if (fail) throw std::runtime_error("the printer is offline");
        name = job.name;
        pdf = job.pdf;
        pages = job.pages ? job.pages->pages.size() : 0;
        return answer;
    }
};

// Answers for the user without opening a window. Left as it is, it cancels saving and choosing a
// folder and says no to every question, so a test has to set `answer`, `folder` or `yes` before
// the page can go ahead. Opening a file is a cancel in every case.
class SaveDialogs : public FileDialogs {
public:
    std::optional<QString> answer;
    QString suggested;
    int asked = 0;
    std::optional<QString> saveFile(QWidget*, const QString&, const QString& suggestedName) override {
        ++asked;
        suggested = suggestedName;
        return answer;
    }
    std::optional<QString> openFile(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> folder;
    std::optional<QString> chooseFolder(QWidget*, const QString&) override { return folder; }
    // Present though empty, so a request for a password counts as answered; setting it to nullopt
    // makes it a cancel.
    std::optional<QString> password = QString();
    int passwordAsked = 0;
    std::optional<QString> askPassword(QWidget*, const QString&, const QString&) override {
        ++passwordAsked;
        return password;
    }
    // Kept in the order asked. The size tells whether an action asked at all, and back() is the
    // latest question.
    std::vector<QString> questions;
    bool yes = false;
    bool ask(QWidget*, const QString&, const QString& question) override {
        questions.push_back(question);
        return yes;
    }
};

// The text poppler reads from PDF bytes.
QString pdfText(const QByteArray& pdf, const TempDir& dir) {
    // The name is fixed, so a second call with the same directory overwrites the first PDF. The
    // directory also holds this file afterwards, which matters to a test that counts files.
    const std::string file = dir.file("printed.pdf");
    TempDir::write(file, pdf.toStdString());
    QProcess poppler;
    // The "-" in place of an output file makes pdftotext write the text to its standard output.
    poppler.start(QStringLiteral("pdftotext"), {QString::fromStdString(file), QStringLiteral("-")});
    // If the tool cannot be started, takes longer than 30 seconds or reports an error, the text
    // comes back empty. The caller's checks for words in it then fail, and the test does not hang.
    if (!poppler.waitForFinished(30000) || poppler.exitCode() != 0) return {};
    return QString::fromUtf8(poppler.readAllStandardOutput());
}

// The window with the sample company, the program's pages and a print service the test controls.
class ReportPageTest : public ::testing::Test {
protected:
    Company company;
    FakePrintService printer;
    SaveDialogs dialogs;
    std::unique_ptr<Shell> shell;

    void SetUp() override {
        // Both fakes are in place before the shell exists, so no page can reach a real printer or
        // file dialog, not even while it is being built.
        setPrintService(&printer);
        setFileDialogs(&dialogs);
        shell = std::make_unique<Shell>(*company.controller, standardPages());
        shell->resize(1280, 720);
        shell->show();
    }
    void TearDown() override {
        // The shell goes first, so its pages are destroyed while the fakes are still installed.
        // The two pointers are then cleared, because the fakes are members and end with the
        // fixture.
        shell.reset();
        setPrintService(nullptr);
        setFileDialogs(nullptr);
    }

    // Opens a report as a user does: the Reports section, then the report's card.
    ReportPage* openReport(const std::string& id) {
        // Reports is the last section but one; the settings come after it. A section added behind
        // them would shift both numbers used in these tests.
        shell->selectSection(shell->sectionCount() - 2);
        auto* list = qobject_cast<ReportsPage*>(shell->sectionPage());
        if (!list) {
            ADD_FAILURE() << "no Reports section";
            return nullptr;
        }
        // Cards are found by object name, so "leave-balances" looks for "report-leave-balances". A
        // missing card is recorded as a failure and gives null, which the tests check before using
        // the page.
        auto* card = list->findChild<Card*>(QString::fromStdString("report-" + id));
        if (!card) {
            ADD_FAILURE() << "no card for " << id;
            return nullptr;
        }
        // The click is handled before mouseClick returns, so the report is expected to be the top
        // page straight away. The cast gives null if something else is on top.
        QTest::mouseClick(card, Qt::LeftButton);
        return qobject_cast<ReportPage*>(shell->topPage());
    }
    // The id has to name a report of the company's definition, as the result of the lookup is
    // dereferenced.
    const ReportDef& report(const std::string& id) { return *findReport(company.controller->definition(), id); }
    QString message() const { return shell->messageBar()->text(); }

    // Reads the text as shown, not the stored value, and includes the totals row where the report
    // has one.
    static QStringList column(const ReportPage* page, int c) {
        QStringList out;
        const QAbstractItemModel* model = page->tableView()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, c).data().toString();
        return out;
    }
};

TEST_F(ReportPageTest, ShowsTheReportFreshAfterEveryChange) {
    ReportPage* page = openReport("payroll-this-month");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "Payroll this month");
    EXPECT_EQ(page->findChild<QLabel*>("description")->text(),
              "Salary earned for paid days, overtime pay, advances and net pay for every employee, so far this "
              "month.");
    // Built separately from the same store, so the page is compared with what the report gives for
    // the data as it is now.
    const ReportTable expected = report("payroll-this-month").build(company.controller->store());
    ASSERT_FALSE(expected.rows.empty());
    QStringList codes = column(page, 0);
    // The extra row is the totals row, which the screen shows but `rows` does not contain.
    EXPECT_EQ(codes.size(), static_cast<qsizetype>(expected.rows.size()) + 1);
    EXPECT_EQ(codes.front(), "EMP-0001");
    EXPECT_EQ(codes.back(), "Total");

    // A new employee shows at once, with the same table kept for printing and export.
    Record zoya =
        company.controller->newRecord("employees", tallivant::test::values({{"name", std::string("Zoya Ahmed")},
                                                                            {"status", std::string("Active")},
                                                                            {"salary", 50000.0}}));
    company.controller->saveRecord(zoya);
    // Asked for again instead of using the old pointer, so the test holds whether the change
    // refreshes the page or replaces it.
    page = qobject_cast<ReportPage*>(shell->topPage());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(column(page, 1).contains("Zoya Ahmed"));
    EXPECT_EQ(page->table().rows.size(), expected.rows.size() + 1);
}

TEST_F(ReportPageTest, TableFillsItsCardOrScrollsSideways) {
    // Leave balances is narrower than the window: its columns share out the spare width. The payroll
    // sheet does not fit 800 px: it keeps its columns and scrolls.
    for (const auto& [id, width, scrolls] :
         {std::tuple{"leave-balances", 1280, false}, std::tuple{"payroll-this-month", 800, true}}) {
        shell->resize(width, 720);
        ReportPage* page = openReport(id);
        ASSERT_NE(page, nullptr) << id;
        // Resizing and opening leave layout work in the event queue. The widths below would be out
        // of date if they were read before it had run.
        QApplication::processEvents();
        int columns = 0;
        int available = 0;
        // The table is drawn by two views side by side, each hiding the columns that the other
        // shows. Adding up only the visible columns of both, and the width of both viewports,
        // gives the size of the table as a whole.
        for (QTableView* view : {page->tableView()->frozenView(), page->tableView()->view()}) {
            ASSERT_NE(view, nullptr) << id;
            for (int c = 0; c < view->model()->columnCount(); ++c)
                if (!view->isColumnHidden(c)) columns += view->columnWidth(c);
            available += view->viewport()->width();
        }
        // Makes sure the table really takes up more than half of the window. In a tiny viewport
        // the comparison below would say little about the window's width.
        EXPECT_GT(available, width / 2) << id;
        const int count = page->tableView()->model()->columnCount();
        if (scrolls) {
            EXPECT_GT(columns, available) << id;
        } else {
            // Columns are whole pixels wide, so sharing out the width may leave a small remainder,
            // less than one pixel for each column. With 5 columns and 1000 pixels available,
            // totals from 996 to 1000 pass; 995 leaves a gap and 1001 would need scrolling.
            EXPECT_LE(columns, available) << id;
            EXPECT_GT(columns, available - count) << id;
        }
        shell->closePage(page);
    }
}

TEST_F(ReportPageTest, NarrowPayrollKeepsCodeAndNameInPlaceAndItsScrollBarInSight) {
    // Enough employees that the sheet is taller than the window.
    for (int i = 0; i < 20; ++i) {
        Record worker =
            company.controller->newRecord("employees", tallivant::test::values({{"name", "Worker " + std::to_string(i)},
                                                                                {"status", std::string("Active")},
                                                                                {"salary", 20000.0}}));
        company.controller->saveRecord(worker);
    }
    // The whole check runs once in each reading direction, with a page opened anew each time so
    // that it is laid out for that direction.
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        QApplication::setLayoutDirection(direction);
        shell->resize(800, 600);
        ReportPage* page = openReport("payroll-this-month");
        ASSERT_NE(page, nullptr);
        QApplication::processEvents();
        QTableView* frozen = page->tableView()->frozenView();
        QTableView* scrolling = page->tableView()->view();
        ASSERT_NE(frozen, nullptr);
        const int columns = scrolling->model()->columnCount();
        // Code and name stay; every other column, "Net pay" last, is in the part that scrolls.
        EXPECT_FALSE(frozen->isColumnHidden(0));
        EXPECT_FALSE(frozen->isColumnHidden(1));
        EXPECT_TRUE(frozen->isColumnHidden(2));
        EXPECT_TRUE(scrolling->isColumnHidden(1));
        EXPECT_FALSE(scrolling->isColumnHidden(columns - 1));
        EXPECT_EQ(scrolling->model()->headerData(columns - 1, Qt::Horizontal).toString(), "Net pay");

        // The sideways scroll bar is inside the window, not below the last row off screen.
        QScrollBar* sideways = scrolling->horizontalScrollBar();
        ASSERT_TRUE(sideways->isVisible());
        // The bar's position is relative to its own parent, so it is mapped to the window first;
        // only then can the two rectangles be compared.
        const QRect barInWindow(sideways->mapTo(shell.get(), QPoint(0, 0)), sideways->size());
        EXPECT_TRUE(shell->rect().contains(barInWindow)) << barInWindow.y() << " of " << shell->height();

        // Scrolled to the end, Net pay is in sight and the names have not moved.
        const QPoint nameAt = frozen->mapTo(shell.get(), frozen->visualRect(frozen->model()->index(0, 1)).center());
        // Both bars go to their ends, so the checks below cover the last column and the last rows
        // together.
        sideways->setValue(sideways->maximum());
        scrolling->verticalScrollBar()->setValue(scrolling->verticalScrollBar()->maximum());
        QApplication::processEvents();
        const QRect net = scrolling->visualRect(scrolling->model()->index(0, columns - 1));
        // Together these two say that the column overlaps the viewport at least in part. In a
        // viewport 500 wide a column from 480 to 579 passes, while one that starts at 500 is just
        // out of sight.
        EXPECT_LT(net.left(), scrolling->viewport()->width());
        EXPECT_GT(net.right(), 0);
        // The two views scroll up and down separately. Equal positions mean that each code and
        // name still stands beside its own figures.
        EXPECT_EQ(frozen->verticalScrollBar()->value(), scrolling->verticalScrollBar()->value());
        const QPoint nameNow = frozen->mapTo(shell.get(), frozen->visualRect(frozen->model()->index(0, 1)).center());
        // Only x is compared: scrolling down has moved the row itself, so y is expected to differ.
        EXPECT_EQ(nameNow.x(), nameAt.x());
        // Right to left, the kept columns are at the right edge.
        const int frozenX = frozen->mapTo(shell.get(), QPoint(0, 0)).x();
        const int scrollingX = scrolling->mapTo(shell.get(), QPoint(0, 0)).x();
        // One comparison covers both directions. Left to right, both sides must be false, so the
        // kept columns are on the left; right to left, both must be true.
        EXPECT_EQ(frozenX > scrollingX, direction == Qt::RightToLeft);
        shell->closePage(page);
    }
    // The direction belongs to the whole application, so it is put back for the tests that run
    // after this one.
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

TEST_F(ReportPageTest, ReportsWithoutRowsSayNothingToShow) {
    // Without employees even the payroll sheets, whose totals row alone is no row, are empty.
    Company empty(false);
    shell = std::make_unique<Shell>(*empty.controller, standardPages());
    shell->show();
    // Goes through the definition and not a list of names, so a report added later is covered
    // without a change here.
    for (const ReportDef& def : empty.controller->definition().reports) {
        ReportPage* page = openReport(def.id);
        ASSERT_NE(page, nullptr) << def.id;
        // Without rows there is no inner table view at all, only the label checked next.
        EXPECT_EQ(page->tableView()->view(), nullptr) << def.id;
        auto* nothing = page->findChild<QLabel*>("nothingYet");
        ASSERT_NE(nothing, nullptr) << def.id;
        EXPECT_EQ(nothing->text(), "Nothing to show yet.");
        shell->closePage(page);
    }
}

TEST_F(ReportPageTest, MenuPrintsTheShownTableAsAnEnglishPdf) {
    ReportPage* page = openReport("payroll-this-month");
    ASSERT_NE(page, nullptr);
    QToolButton* more = nullptr;
    // Other pages in the window can have a button of the same name, so the visible one is taken as
    // belonging to the report.
    for (QToolButton* button : shell->findChildren<QToolButton*>("more"))
        if (button->isVisible()) more = button;
    ASSERT_NE(more, nullptr);
    QStringList entries;
    QAction* print = nullptr;
    for (QAction* a : more->menu()->actions()) {
        entries << a->text();
        // The action is picked by object name; its wording is checked separately through
        // `entries`.
        if (a->objectName() == "printPdf") print = a;
    }
    EXPECT_EQ(entries, (QStringList{"Print or save PDF", "Export CSV", "Export XLSX", "", "Print all payslips",
                                    "Save payslips as files…"}));
    ASSERT_NE(print, nullptr);
    print->trigger();

    // An ASSERT, because everything below reads what the fake kept from this one job.
    ASSERT_EQ(printer.calls, 1);
    EXPECT_EQ(printer.name, "Payroll this month December 2026"); // the title and the month it covers
    EXPECT_TRUE(printer.pdf.startsWith("%PDF-"));
    EXPECT_GE(printer.pages, 1u);
    TempDir dir;
    const QString text = pdfText(printer.pdf, dir);
    EXPECT_TRUE(text.contains("PAYROLL THIS MONTH")) << text.toStdString();
    EXPECT_TRUE(text.contains("04 Dec 2026")) << text.toStdString();
    EXPECT_TRUE(text.contains("December 2026")) << text.toStdString(); // the month as subtitle
    // Every row of the screen's table is on paper (names may wrap within their cells).
    for (const QString& code : column(page, 0))
        EXPECT_TRUE(text.contains(code)) << code.toStdString();
    // The first word is enough: section(' ', 0, 0) turns "Saleem Durrani" into "Saleem", which
    // stays in one piece when the cell wraps between words.
    for (const QString& name : column(page, 1))
        EXPECT_TRUE(text.contains(name.section(' ', 0, 0))) << name.toStdString();
    EXPECT_TRUE(text.contains("Total"));
    // A finished print leaves the message bar empty, just as a cancelled one does; only a failure
    // is reported there.
    EXPECT_EQ(message(), "");
}

// Month end from the payroll sheet: every payslip in one print job, or one file each, and files
// already in the folder replaced only after a yes.
TEST_F(ReportPageTest, PayrollSheetPrintsAndSavesEveryPayslip) {
    ReportPage* page = openReport("payroll-last-month");
    ASSERT_NE(page, nullptr);
    // column() includes the totals row, which has no payslip. Cutting the list to the number of
    // table rows drops it: with six employees, seven entries become six.
    const QStringList codes = column(page, 0).mid(0, static_cast<int>(page->table().rows.size()));
    ASSERT_FALSE(codes.isEmpty());

    page->printAll();
    ASSERT_EQ(printer.calls, 1);
    EXPECT_EQ(printer.name, "Payslips November 2026");
    EXPECT_EQ(printer.pages, static_cast<std::size_t>(codes.size())); // a page each
    TempDir dir;
    const QString text = pdfText(printer.pdf, dir);
    for (const QString& code : codes)
        EXPECT_TRUE(text.contains(code + " · November 2026")) << code.toStdString();

    // A folder of its own, because `dir` already holds the PDF that pdfText wrote, and that file
    // would be counted among the payslips.
    const std::string folder = dir.file("slips");
    std::filesystem::create_directory(folder);
    dialogs.folder = QString::fromStdString(folder);
    page->saveAsFiles();
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(e.path().extension(), ".pdf");
        EXPECT_NE(e.path().filename().string().find(" 2026-11"), std::string::npos) << e.path();
        ++files;
    }
    EXPECT_EQ(files, static_cast<std::size_t>(codes.size()));
    EXPECT_TRUE(message().startsWith(QString("Saved %1 files in ").arg(codes.size()))) << message().toStdString();
    // The folder was empty, so there was nothing to replace and no reason to ask.
    EXPECT_TRUE(dialogs.questions.empty());

    // Again into the same folder: asked first, and a no keeps every file as it is.
    const auto first = std::filesystem::directory_iterator(folder)->path().string();
    // One payslip, whichever the folder lists first, is overwritten with a marker. If the page
    // wrote its files in spite of the no, the marker would be gone.
    TempDir::write(first, "kept");
    // `yes` is still false, so the question gets a no. The files carry the same names as before,
    // which is why the question counts all of them.
    page->saveAsFiles();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_TRUE(
        dialogs.questions[0].startsWith(QString("%1 of these files are already in the folder").arg(codes.size())))
        << dialogs.questions[0].toStdString();
    EXPECT_EQ(TempDir::read(first), "kept");

    // A folder that takes no files is reported before anything is asked or written.
    dialogs.folder = QString::fromStdString(dir.file("gone"));
    page->saveAsFiles();
    // Still the one question from the step before, so the missing folder was noticed first.
    EXPECT_EQ(dialogs.questions.size(), 1u);
    EXPECT_TRUE(message().contains("does not exist")) << message().toStdString();
}

// Closing last month from its payroll page asks first, naming the month and its net pay; the
// settings then list the month with a way to open it again.
TEST_F(ReportPageTest, LastMonthClosesAfterAYesAndReopensFromSettings) {
    ReportPage* page = openReport("payroll-last-month");
    ASSERT_NE(page, nullptr);
    QAction* close = nullptr;
    for (QToolButton* button : shell->findChildren<QToolButton*>("more"))
        if (button->isVisible())
            for (QAction* a : button->menu()->actions())
                if (a->objectName() == "close-month") close = a;
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "Close this month");
    // The snapshot covers the whole store, so after the no any change in any table would show, not
    // just a closing record.
    const auto before = company.controller->store().snapshot();

    close->trigger(); // a no changes nothing
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(company.controller->store().snapshot(), before);

    dialogs.yes = true;
    // Asks again, this time with a yes. The first no must not have used up the action.
    close->trigger();
    EXPECT_EQ(message(), "November 2026 is closed.");
    EXPECT_TRUE(dialogs.questions.back().startsWith("Close November 2026? Total net pay Rs "))
        << dialogs.questions.back().toStdString();
    // A closing is looked up by the first day of its month, here 1 November 2026, and exists only
    // after the yes.
    EXPECT_TRUE(staff::closingOf(company.controller->store(), Date{2026, 11, 1}).has_value());

    shell->selectSection(shell->sectionCount() - 1);
    QWidget* settings = shell->sectionPage();
    ASSERT_NE(settings, nullptr);
    // The button's name carries the month it reopens, so several closed months can stand side by
    // side in the settings.
    auto* reopen = settings->findChild<QPushButton*>("reopen-2026-11");
    ASSERT_NE(reopen, nullptr);
    // `yes` is still true from the closing, so the question about reopening is answered with a yes
    // at once.
    QTest::mouseClick(reopen, Qt::LeftButton);
    EXPECT_TRUE(dialogs.questions.back().startsWith("Reopen November 2026, closed on 04 Dec 2026?"))
        << dialogs.questions.back().toStdString();
    EXPECT_FALSE(staff::closingOf(company.controller->store(), Date{2026, 11, 1}).has_value());
    // Looked up on the same settings page, so the page must have dropped the button by the time
    // the click returns, without being opened again.
    EXPECT_EQ(settings->findChild<QPushButton*>("reopen-2026-11"), nullptr);
}

TEST_F(ReportPageTest, CancelledOrFailedPrintingLeavesTheDataAsItWas) {
    ReportPage* page = openReport("leave-balances");
    ASSERT_NE(page, nullptr);
    const auto before = company.controller->store().snapshot();

    printer.answer = PrintOutcome::cancelled;
    page->printReport();
    EXPECT_EQ(printer.calls, 1);
    EXPECT_EQ(message(), ""); // a cancel says nothing
    // Cancelling leaves the user on the report and does not close it.
    EXPECT_EQ(shell->topPage(), page);

    // A failure is not passed off as a printed document.
    printer.fail = true;
    // `answer` still says cancelled, but the fake throws before it would return it, so this run
    // can only end in the error message.
    page->printReport();
    // The message names the document and ends with the text of the exception the service threw, so
    // that text reaches the user word for word.
    EXPECT_EQ(message(), "Could not print Leave balances 2026: the printer is offline");
    EXPECT_EQ(company.controller->store().snapshot(), before);
}

TEST_F(ReportPageTest, ExportCsvSavesTheReportUnderItsFileName) {
    ReportPage* page = openReport("payroll-this-month");
    ASSERT_NE(page, nullptr);
    TempDir dir;

    // Cancelled: no file, no message.
    page->exportCsv();
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_EQ(dialogs.suggested, "payroll-this-month.csv");
    EXPECT_EQ(message(), "");

    const std::string path = dir.file("march.csv");
    dialogs.answer = QString::fromStdString(path);
    page->exportCsv();
    const std::string csv = TempDir::read(path);
    // The byte order mark is a literal of its own for a reason: a hex escape goes on for as long
    // as hex digits follow, so writing Code straight after \xBF would pull the C into the escape.
    const std::string header = "\xEF\xBB\xBF"
                               "Code,Employee,Department,Monthly salary,Paid days,Overtime hours,Salary earned,"
                               "Overtime pay,Advance,Net pay\n";
    ASSERT_EQ(csv.substr(0, header.size()), header);
    // Numbers stay numbers: Saleem's salary as stored, unformatted and without the currency.
    EXPECT_NE(csv.find("\nEMP-0001,Saleem Durrani,Sales,65000"), std::string::npos) << csv;
    // The newline in the search text ties the match to the start of a line, so "Total" inside
    // another cell would not count.
    EXPECT_NE(csv.find("\nTotal,,,"), std::string::npos) << csv;
    EXPECT_EQ(csv.back(), '\n');
    // Every line ends with a newline, the last one too: one for each table row, one for the header
    // and one for the totals. Six employees would give eight.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), static_cast<long>(page->table().rows.size()) + 2);
    // The message names the file the user chose, not the name that was suggested.
    EXPECT_EQ(message(), "Saved march.csv.");

    dialogs.answer = QString::fromStdString(dir.file("no/such/folder/x.csv"));
    page->exportCsv();
    EXPECT_TRUE(message().startsWith("Could not save x.csv")) << message().toStdString();
}

// A read-only file is not replaced behind the user's back: the window asks, and only a yes
// replaces it (keeping it read-only).
TEST_F(ReportPageTest, ExportOverAReadOnlyFileAsksFirst) {
    ReportPage* page = openReport("payroll-this-month");
    ASSERT_NE(page, nullptr);
    TempDir dir;
    const std::string path = dir.file("locked.csv");
    TempDir::write(path, "keep");
    // The text has to be written first; once the file is read-only, the test itself could be
    // refused.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    dialogs.answer = QString::fromStdString(path);

    page->exportCsv();
    ASSERT_EQ(dialogs.questions.size(), 1u);
    EXPECT_EQ(dialogs.questions[0], "locked.csv is read-only. Replace it anyway?");
    EXPECT_EQ(TempDir::read(path), "keep");
    // After a no there is neither a confirmation nor an error, the same silence as after a
    // cancelled dialog.
    EXPECT_EQ(message(), "");

    dialogs.yes = true;
    page->exportCsv();
    // The second export asks again, so the earlier no was not remembered as an answer for this
    // file.
    EXPECT_EQ(dialogs.questions.size(), 2u);
    EXPECT_NE(TempDir::read(path).find("Saleem Durrani"), std::string::npos);
    // Masks out the owner's write bit and leaves the other permissions aside: the file has new
    // contents but is still read-only for its owner.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
    EXPECT_EQ(message(), "Saved locked.csv.");
}

TEST_F(ReportPageTest, LateArrivalsExportDatesAsYearMonthDay) {
    // Tahir checks in late today.
    const Record* tahir = nullptr;
    for (const Record& e : company.controller->store().table("employees"))
        if (e.text("name") == "Tahir Bashir") tahir = &e;
    ASSERT_NE(tahir, nullptr);
    // The sample already marked the day: that record changes (a second one for the day is refused).
    Record late;
    // Copies the record, so it can be changed and saved under its own id. If none matches, `late`
    // keeps an empty id and the check below stops the test.
    for (const Record& r : company.controller->store().table("attendance"))
        if (r.text("employee") == tahir->id && r.text("date") == "2026-12-04") late = r;
    ASSERT_FALSE(late.id.empty());
    late.values.set("status", std::string("Present"));
    late.values.set("in", std::string("08:25"));
    company.controller->saveRecord(late);
    ReportPage* page = openReport("late-arrivals-this-month");
    ASSERT_NE(page, nullptr);
    // The screen shows the day as "04 Dec 2026", while the file below has the same day as
    // 2026-12-04.
    EXPECT_EQ(column(page, 0).front(), "04 Dec 2026");
    TempDir dir;
    dialogs.answer = QString::fromStdString(dir.file("late.csv"));
    page->exportCsv();
    EXPECT_EQ(dialogs.suggested, "late-arrivals-this-month.csv");
    EXPECT_NE(TempDir::read(dir.file("late.csv")).find("\n2026-12-04,Tahir Bashir,"), std::string::npos);
}

TEST_F(ReportPageTest, PayslipButtonPrintsThroughTheService) {
    const Record& first = *company.controller->store().table("employees").begin();
    // The detail page is made directly by the page factory and pushed onto the shell, so this test
    // does not depend on the employees list or its rows.
    Page* page = standardPages().detail(*shell, *company.controller, first.table, first.id);
    shell->pushPage(page);
    auto* button = page->findChild<QPushButton*>("document-payslip-last-month");
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_EQ(printer.calls, 1);
    // The button is for last month and the sample company's today is in December 2026, so the job
    // is named after November.
    EXPECT_EQ(printer.name, "Payslip " + first.text("number") + " · November 2026");
    TempDir dir;
    const QString text = pdfText(printer.pdf, dir);
    EXPECT_TRUE(text.contains("PAYSLIP")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(first.text("name")))) << text.toStdString();
    EXPECT_TRUE(text.contains("Authorised signatory"));
}

} // namespace
} // namespace tallivant::screens::test

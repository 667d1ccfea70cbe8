/*
 * Drives the real print dialog that the print service opens and checks what comes back for a
 * cancel and for printing to a file. SetUp lays out a one-row document and builds a job from it;
 * each test hands printAnswering a callback, which answers the dialog from a timer while print()
 * is still waiting. The job points at the fixture's layout, so that layout has to stay in place
 * until print() returns.
 */
#include "core/report_table.h"
#include "exchange/pdf/document_fonts.h"
#include "exchange/pdf/page_layout.h"
#include "exchange/pdf/pdf_writer.h"
#include "exchange/pdf/print_service.h"
#include "platform/print_dialog.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPrintDialog>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace tallivant::test {
namespace {

// The system print dialog itself, answered the way a user would answer it once it is open.
class PrintDialogTest : public ::testing::Test {
protected:
    QWidget window;
    TempDir dir;
    DocumentLayout layout;
    PrintJob job;
    bool dialogSeen = false;
    QString dialogTitle;

    void SetUp() override {
        window.resize(800, 600);
        window.show();
        PrintDocument doc;
        doc.title = "Payroll this month";
        PrintSection section;
        section.headers = {"Employee", "Net pay"};
        section.rows = {{"Asha", "Rs 1,000"}};
        doc.sections.push_back(section);
        layout = layoutDocument(Letterhead{}, doc, documentFontCache().fonts());
        job.name = printJobName(doc);
        job.suggestedFormat = suggestedPrintFormat();
        job.pdf = writePdf(layout);
        // Only the address is kept here, so the layout is a member: a local one would be gone by
        // the time a test prints.
        job.pages = &layout;
    }

    // Runs `answer` on the dialog as soon as it is shown; the service's print() blocks until then.
    PrintOutcome printAnswering(const std::function<void(QPrintDialog&)>& answer) {
        QTimer poll;
        poll.setInterval(20);
        // The dialog runs its own event loop inside print(), and that loop delivers these ticks.
        // The timer therefore has to be started before print() is called; nothing after that call
        // runs until the dialog closes.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            // Stopped before answering, so a tick that arrives while the answer runs cannot answer
            // the same dialog twice.
            poll.stop();
            dialogSeen = true;
            dialogTitle = dialog->windowTitle();
            answer(*dialog);
        });
        poll.start();
        return systemPrintService(&window)->print(job);
    }
};

TEST_F(PrintDialogTest, CancelWritesNothing) {
    const PrintOutcome outcome = printAnswering([](QPrintDialog& dialog) { dialog.reject(); });
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(dialogTitle, "Payroll this month");
    EXPECT_EQ(outcome, PrintOutcome::cancelled);
    EXPECT_TRUE(QDir(QString::fromStdString(dir.path())).isEmpty());
}

TEST_F(PrintDialogTest, PrintingToAFileWritesTheProgramsOwnPdfUnchanged) {
    const std::string path = dir.file("payroll.pdf");
    const PrintOutcome outcome = printAnswering([&](QPrintDialog& dialog) {
        // The printer list ends with Qt's PDF writer, whichever printers the system has.
        auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
        auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
        // Without either widget the dialog is still rejected, because otherwise print() would go
        // on waiting and the test would hang instead of failing.
        if (!printers || !file) {
            ADD_FAILURE() << "the dialog has no printer list or file name";
            dialog.reject();
            return;
        }
        printers->setCurrentIndex(printers->count() - 1);
        file->setText(QString::fromStdString(path));
        dialog.accept();
    });
    EXPECT_EQ(outcome, PrintOutcome::finished);
    ASSERT_TRUE(TempDir::exists(path));
    EXPECT_EQ(TempDir::read(path), job.pdf.toStdString());
}

} // namespace
} // namespace tallivant::test

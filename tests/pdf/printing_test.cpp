/*
 * Checks what printDocument hands to a print service and what it passes back, with a recording
 * service in place of a dialog. The fixture gives each test a fresh store and service; a test sets
 * the answer or the failure first, prints, then reads the recorded fields.
 */
#include "core/clock.h"
#include "core/record_store.h"
#include "exchange/pdf/print_service.h"
#include "pdf_support.h"
#include "support/ledger_app.h"
#include "support/records.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace tallivant {
namespace {

// A print service that keeps what it was handed, as the dialog would see it.
class RecordingService : public PrintService {
public:
    PrintOutcome answer = PrintOutcome::finished;
    bool fail = false;
    std::string name;
    QPageLayout format;
    QByteArray pdf;
    std::size_t pages = 0;
    std::vector<QString> firstPageTexts;

    // Throws before recording anything, so a failed job leaves the fields as they were. What the
    // tests check is copied out of the job and can be read after printDocument has returned. A job
    // without a layout records 0 pages and keeps the former texts; a layout with no pages makes
    // at(0) throw.
    PrintOutcome print(const PrintJob& job) override {
        if (fail) throw std::runtime_error("printer on fire");
        name = job.name;
        format = job.suggestedFormat;
        pdf = job.pdf;
        pages = job.pages ? job.pages->pages.size() : 0;
        if (job.pages) firstPageTexts = test::texts(job.pages->pages.at(0));
        return answer;
    }
};

class Printing : public ::testing::Test {
protected:
    // Declared before the store, whose initialiser uses it.
    FixedDayClock clock{Date{2024, 3, 5}};
    RecordStore store{test::ledgerApp(), clock};
    RecordingService service;
};

TEST_F(Printing, HandsTheServiceOneBuiltDocumentUnderItsJobName) {
    store.setSettings(test::values({{"business", "Karim Traders"}, {"footer", "Thank you"}}));
    PrintDocument doc;
    // The spaces before the title and after the subtitle must be gone from the job name, which
    // joins the two with a single space.
    doc.title = "  Payslip";
    doc.subtitle = "EMP-0007 · March 2024 ";
    doc.sections.push_back(test::payrollSection(120));

    EXPECT_EQ(printDocument(doc, store, service), PrintOutcome::finished);
    EXPECT_EQ(service.name, "Payslip EMP-0007 · March 2024");
    EXPECT_TRUE(service.pdf.startsWith("%PDF-"));
    EXPECT_GT(service.pages, 1u);
    // The letterhead is read from the settings when printing.
    EXPECT_NE(std::find(service.firstPageTexts.begin(), service.firstPageTexts.end(), "Karim Traders"),
              service.firstPageTexts.end());

    // A4 portrait with 2 cm on every side is what the dialog offers first (in millimetres: Qt
    // rounds a page size in points to whole points).
    EXPECT_EQ(service.format.orientation(), QPageLayout::Portrait);
    // The full rectangle is the whole sheet, margins included, so it must measure 210 by 297.
    const QRectF page = service.format.fullRect(QPageLayout::Millimeter);
    EXPECT_NEAR(page.width(), 210, 0.01);
    EXPECT_NEAR(page.height(), 297, 0.01);
    const QMarginsF margins = service.format.margins(QPageLayout::Millimeter);
    for (double m : {margins.left(), margins.top(), margins.right(), margins.bottom()})
        EXPECT_NEAR(m, 20, 0.01);
}

TEST_F(Printing, ReportWithoutSubtitleIsNamedByItsTitleAlone) {
    PrintDocument doc;
    doc.title = "Payroll this month";
    printDocument(doc, store, service);
    EXPECT_EQ(service.name, "Payroll this month");
}

TEST_F(Printing, CancelPassesThroughAndFailuresReachTheCaller) {
    // An empty document is enough here: it still reaches the service, and the answer must come
    // back unchanged.
    service.answer = PrintOutcome::cancelled;
    EXPECT_EQ(printDocument(PrintDocument{}, store, service), PrintOutcome::cancelled);
    service.fail = true;
    EXPECT_THROW(printDocument(PrintDocument{}, store, service), std::runtime_error);
}

} // namespace
} // namespace tallivant

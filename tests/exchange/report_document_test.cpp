/*
 * Checks how a report table is turned into a document ready to print: a single section whose cells
 * are already text, with the alignment and wrapping of its columns worked out from the cells.
 * Currency and decimals come from the store's settings and the date line from its clock, so the
 * tests set both before converting.
 */
#include "core/clock.h"
#include "core/record_store.h"
#include "exchange/report_document.h"
#include "support/ledger_app.h"

#include <gtest/gtest.h>

namespace tallivant {
namespace {

using test::ledgerApp;
using test::values;

class ReportDocument : public ::testing::Test {
protected:
    // Gives the document its date line, 05 Mar 2024.
    FixedDayClock clock{Date{2024, 3, 5}};
    RecordStore store{ledgerApp(), clock};

    // The first row has six cells for five headers and the second only three, so both cutting and
    // padding are needed.
    ReportTable payroll() const {
        ReportTable report;
        report.headers = {"Employee", "Joined", "Days", "Net pay", "Note"};
        report.rows = {
            {std::string("Asha Rao"), Date{2023, 11, 1}, 22.5, 41250.5, std::string("ok"), std::string("dropped")},
            {std::string("Bilal"), Cell{}, std::int64_t{20}},
        };
        // The "Note" column holds a number only in the totals row.
        report.totalsRow = std::vector<Cell>{std::string("Total"), Cell{}, 42.5, 1234567.891, std::int64_t{7}};
        // Columns count from 0, so this is Net pay.
        report.moneyColumns = {3};
        return report;
    }
};

TEST_F(ReportDocument, WrapsReportInOneSectionDatedToday) {
    store.setSettings(values({{"currency", "Rs"}, {"decimals", std::int64_t{2}}}));

    const PrintDocument doc = reportToDocument("Payroll this month", payroll(), store);

    EXPECT_EQ(doc.title, "Payroll this month");
    EXPECT_EQ(doc.subtitle, "");
    EXPECT_EQ(doc.meta, "05 Mar 2024");
    EXPECT_TRUE(doc.info.empty());
    EXPECT_TRUE(doc.totals.empty());
    EXPECT_TRUE(doc.signatures.empty());
    ASSERT_EQ(doc.sections.size(), 1u);
    const PrintSection& s = doc.sections.front();
    EXPECT_FALSE(s.title.has_value());
    EXPECT_EQ(s.headers, payroll().headers);
    // Long rows are cut to the headers, short ones padded with empty cells.
    const std::vector<std::vector<std::string>> rows = {
        {"Asha Rao", "01 Nov 2023", "22.50", "Rs 41,250.50", "ok"},
        {"Bilal", "", "20", "", ""},
    };
    EXPECT_EQ(s.rows, rows);
    ASSERT_TRUE(s.totalsRow.has_value());
    EXPECT_EQ(*s.totalsRow, (std::vector<std::string>{"Total", "", "42.50", "Rs 1,234,567.89", "7"}));
    // Days is aligned right for its numbers and Net pay as money. Note stays left, because the
    // number in the totals row does not decide a column's alignment.
    EXPECT_EQ(s.rightAligned, (std::set<int>{2, 3}));
    EXPECT_EQ(s.keepWhole, (std::set<int>{1})); // dates never break either
    // The period a report covers is its printed subtitle.
    EXPECT_EQ(reportToDocument("Payroll this month", payroll(), store, "March 2024").subtitle, "March 2024");
}

TEST_F(ReportDocument, MoneyFollowsCurrentSettings) {
    store.setSettings(values({{"currency", "$"}}));
    ReportTable report;
    report.headers = {"Amount"};
    report.rows = {{1500.0}};
    report.moneyColumns = {0};
    const PrintDocument doc = reportToDocument("Advances", report, store);
    // No decimals are set here, so 1500 prints without any, unlike the two places of the test
    // above.
    EXPECT_EQ(doc.sections.front().rows, (std::vector<std::vector<std::string>>{{"$ 1,500"}}));
    EXPECT_FALSE(doc.sections.front().totalsRow.has_value());
}

} // namespace
} // namespace tallivant

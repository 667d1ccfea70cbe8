#pragma once

#include "core/report_table.h"
#include "core/schema.h"
#include "detail_page.h"
#include "page.h"

class QScrollArea;

namespace tallivant {
class AppController;
}

namespace tallivant::screens {

class ReportTableView;

// One report: its description and its table, computed afresh on every rebuild, with "Print or
// save PDF" and "Export CSV" in the bar's menu. Both use the table the page shows.
class ReportPage : public Page {
    Q_OBJECT
public:
    ReportPage(Navigator& navigator, AppController& controller, const ReportDef& report, PrintHandler print = {},
               QWidget* parent = nullptr);

    QString title() const override;
    void rebuild() override;
    // The "More" button with the page's menu.
    QList<QWidget*> barActions() override;

    // What the menu's entries do.
    void printReport();
    void exportCsv();

    const ReportTable& table() const { return m_table; }
    ReportTableView* tableView() const { return m_view; }

private:
    AppController& m_c;
    const ReportDef& m_report;
    PrintHandler m_print;
    ReportTable m_table;
    QScrollArea* m_scroll;
    ReportTableView* m_view = nullptr;
};

} // namespace tallivant::screens

#pragma once

#include "core/report_table.h"
#include "core/schema.h"
#include "detail_page.h"
#include "page.h"

#include <functional>
#include <string>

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
    void exportXlsx();
    // The report's documents printed together ("Print all payslips") and saved one file each in
    // a chosen folder ("Save payslips as files…"); only for a report that declares them.
    void printAll();
    void saveAsFiles();
    // One of the report's own operations ("Close this month"), after its questions.
    void runAction(const ReportAction& action);

    const ReportTable& table() const { return m_table; }
    ReportTableView* tableView() const { return m_view; }

private:
    AppController& m_c;
    const ReportDef& m_report;
    PrintHandler m_print;
    ReportTable m_table;
    QScrollArea* m_scroll;
    ReportTableView* m_view = nullptr;

    // Asks where to save and writes what `bytes` gives; `action` is the English menu text.
    void saveExport(const char* action, const std::string& suggested, const std::function<std::string()>& bytes);
};

} // namespace tallivant::screens

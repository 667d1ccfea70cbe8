/*
 * Fills a PageFactory with functions that make the concrete pages, so that whoever holds it can
 * open them without including their headers. Each function gets the navigator and the controller
 * when it is called, and this file keeps no state of its own. Detail and report pages are also
 * handed a print handler bound to those same two objects.
 */
#include "standard_pages.h"

#include "dashboard_page.h"
#include "detail_page.h"
#include "form_page.h"
#include "import_action.h"
#include "print_dialogs.h"
#include "report_page.h"
#include "settings_page.h"

namespace tallivant::screens {

namespace {

// Documents go through the print dialog; the shell that navigates outlives every page it holds.
PrintHandler printHandler(Navigator& nav, const AppController& c) {
    // Both are captured by reference, so the handler must not be called once either is gone.
    return [&nav, &c](QWidget* parent, const PrintDocument& document) { printWithDialog(nav, c, parent, document); };
}

} // namespace

PageFactory standardPages() {
    PageFactory pages;
    pages.detail = [](Navigator& nav, AppController& c, const std::string& table, const std::string& id) -> Page* {
        return new DetailPage(nav, c, table, id, printHandler(nav, c));
    };
    pages.form = [](Navigator& nav, AppController& c, const Record& record) -> Page* {
        return makeRecordForm(nav, c, record);
    };
    pages.report = [](Navigator& nav, AppController& c, const std::string& reportId) -> Page* {
        // An id that is not in the definition gives null instead of a page, so the caller must
        // check for it.
        const ReportDef* report = findReport(c.definition(), reportId);
        return report ? new ReportPage(nav, c, *report, printHandler(nav, c)) : nullptr;
    };
    pages.settings = [](Navigator& nav, AppController& c) -> QWidget* { return new SettingsPage(nav, c); };
    // Last: the dashboard's rows open records through the detail page set above.
    pages.dashboard = [detail = pages.detail](Navigator& nav, AppController& c,
                                              std::function<void(int)> select) -> QWidget* {
        // The captured detail is a copy: replacing pages.detail in the returned factory does not
        // change what the dashboard opens.
        return new DashboardPage(nav, c, detail, std::move(select));
    };
    pages.importInto = importFromFile;
    return pages;
}

} // namespace tallivant::screens

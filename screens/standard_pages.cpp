#include "standard_pages.h"

#include "dashboard_page.h"
#include "detail_page.h"
#include "form_page.h"
#include "import_action.h"
#include "settings_page.h"

namespace tallivant::screens {

PageFactory standardPages() {
    PageFactory pages;
    // The report page and the dashboard join here as they are written; until then the shell shows
    // its placeholders for them.
    pages.detail = [](Navigator& nav, AppController& c, const std::string& table, const std::string& id) -> Page* {
        return new DetailPage(nav, c, table, id);
    };
    pages.form = [](Navigator& nav, AppController& c, const Record& record) -> Page* {
        return makeRecordForm(nav, c, record);
    };
    pages.settings = [](Navigator& nav, AppController& c) -> QWidget* { return new SettingsPage(nav, c); };
    // Last: the dashboard's rows open records through the detail page set above.
    pages.dashboard = [detail = pages.detail](Navigator& nav, AppController& c,
                                              std::function<void(int)> select) -> QWidget* {
        return new DashboardPage(nav, c, detail, std::move(select));
    };
    pages.importInto = importFromFile;
    return pages;
}

} // namespace tallivant::screens

#pragma once

#include "core/record_store.h"
#include "page.h"

#include <functional>
#include <string>

namespace tallivant {
class AppController;
}

namespace tallivant::screens {

// The pages and section screens the shell and the lists open, each made on demand. The program sets
// them all; a test sets only those it drives. A missing one opens nothing. A section screen that is a
// Page gets rebuild() after every change of the data, like the stacked pages.
struct PageFactory {
    // The detail page of one stored record.
    std::function<Page*(Navigator&, AppController&, const std::string& table, const std::string& id)> detail;
    // The form for a record: a new one (from newRecord) or a copy of a stored one.
    std::function<Page*(Navigator&, AppController&, const Record& record)> form;
    // The page of one report of the declaration.
    std::function<Page*(Navigator&, AppController&, const std::string& reportId)> report;
    // Section screens of the home screen; `selectSection` picks another section by its index.
    std::function<QWidget*(Navigator&, AppController&, std::function<void(int)> selectSection)> dashboard;
    std::function<QWidget*(Navigator&, AppController&)> settings;
    // "Import from CSV or Excel" of a list; the entry shows only when this is set.
    std::function<void(Navigator&, AppController&, QWidget* parent, const std::string& table)> importInto;
};

} // namespace tallivant::screens

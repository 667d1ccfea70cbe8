#pragma once

#include "core/date.h"
#include "core/record_store.h"
#include "core/report_table.h"
#include "core/schema.h"

#include <optional>
#include <string>
#include <vector>

namespace tallivant {
class AppController;
}

namespace tallivant::staff {

// A month whose payroll has been settled. Its sheet is kept as it stood when the month was closed:
// reports, the bank sheet and payslips of the month are printed from it, and the month's
// attendance, advances and approved leave no longer change. Kept in the settings document under
// "closed.YYYY-MM" as JSON text, so it travels with backups and sync; an older version keeps the
// entry untouched but does not enforce the lock.
struct MonthClosing {
    Date month; // the first of the month
    Date closedOn;
    // Per employee on the sheet, in its order: the employee's id, the ten sheet cells (code, name,
    // department, monthly salary, paid days, overtime hours, salary earned, overtime pay, advance,
    // net pay) and the attendance counts a payslip shows (present, half days, leave, absent).
    struct Row {
        std::string employee;
        std::vector<Cell> cells;
        std::int64_t present = 0, halfDays = 0, leave = 0, absent = 0;
    };
    std::vector<Row> rows;
    std::vector<Cell> totals;
    // A fingerprint of each attendance and advance record of the month and of each approved leave
    // touching it, by id: what arrives later (by sync) is counted against it.
    std::vector<std::pair<std::string, std::uint32_t>> records;
};

std::string closingKey(const Date& month); // "closed.2026-12"
std::optional<MonthClosing> closingOf(const RecordStore& store, const Date& month);
// Every closed month, oldest first.
std::vector<MonthClosing> closedMonths(const RecordStore& store);

// "YYYY-MM" as the first of that month.
std::optional<Date> readMonth(std::string_view text);

// Closes the month: stores its sheet as it stands now. Refuses a month already closed and one that
// has not started yet (UserError).
void closeMonth(AppController& controller, const Date& month);
// Opens a closed month again (UserError when it is not closed); its records can change again and
// its reports are computed afresh.
void reopenMonth(AppController& controller, const Date& month);

// The refusal of a person's change to a record of a closed month: `stored` as it is (null for a
// new record), `saved` as it would be (null when it is deleted).
std::optional<ShownText> closedMonthGuard(const Record* stored, const Record* saved, const RecordStore& store);

// Attendance, advance and approved leave records of the month that differ from those it was closed
// with (new, changed or gone): what arrived by sync after the closing.
int changesSinceClosing(const RecordStore& store, const MonthClosing& closing);

// The payroll sheet of a closed month as it was closed.
ReportTable closedSheet(const MonthClosing& closing);

// "Closed on 03 Jan 2027", or empty for an open month.
std::string closedNote(const RecordStore& store, const Date& month);

// Dashboard notices: "{n} changes arrived for {month} after it was closed", one per closed month
// that has any.
std::vector<ShownText> closingNotices(const RecordStore& store);

// The "Closed months" section of the settings screen.
ClosedPeriods closedPeriods();

// "Close this month" on last month's payroll sheet.
ReportAction closeLastMonthAction();

} // namespace tallivant::staff

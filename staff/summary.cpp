/*
 * Supplies the dashboard's cards and lists and, for one employee, the figures, badge and
 * attendance table of the month. The cards, lists and figures are descriptions holding functions
 * that run later with a store, so building them computes nothing and the results follow the store
 * as it is when asked. Attendance counts and the badge go through StoreIndex::of, which reuses its
 * index until the store changes, so many figures can share one pass over the attendance table. Pay
 * and leave figures are left to the payroll and attendance rules.
 */
#include "summary.h"

#include "attendance.h"
#include "colours.h"
#include "core/format.h"
#include "payroll.h"
#include "store_index.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace tallivant::staff {

namespace {

// Counts over every attendance record of today, whichever employee it belongs to.
template <typename Pred> std::string countToday(const RecordStore& store, Pred pred) {
    // Keeps the index, and with it the list being walked, alive until the loop ends. Records are
    // counted, not people: two matching records of one employee today add 2.
    auto index = StoreIndex::of(store);
    std::int64_t n = 0;
    for (const Record* r : index->attendanceOn(store.today()))
        if (pred(*r)) ++n;
    return std::to_string(n);
}

DashboardCard card(std::string label, std::function<std::string(const RecordStore&, const MoneyFormat&)> value,
                   std::optional<Colour> colour = std::nullopt) {
    return DashboardCard{std::move(label), std::move(value), colour};
}

DayCounts thisMonthCounts(const Record& employee, const RecordStore& store) {
    // The temporary pointer from of() lives until the end of this statement, so the list is valid
    // while countDays reads it. Storing the list's reference for later use would also require
    // storing the pointer.
    return countDays(StoreIndex::of(store)->monthAttendance(employee.id, store.today()), store);
}

DetailFigure figure(std::string label, std::function<Cell(const Record&, const RecordStore&)> value,
                    bool showInList = false, bool isMoney = false) {
    DetailFigure f;
    f.label = std::move(label);
    f.value = std::move(value);
    f.showInList = showInList;
    f.isMoney = isMoney;
    return f;
}

} // namespace

std::vector<DashboardCard> dashboardCards() {
    std::vector<DashboardCard> cards;
    cards.push_back(card("Active employees", [](const RecordStore& store, const MoneyFormat&) {
        std::int64_t n = 0;
        for (const Record& e : store.table("employees"))
            if (isActive(e)) ++n;
        return std::to_string(n);
    }));
    cards.push_back(card(
        "Present today",
        [](const RecordStore& store, const MoneyFormat&) {
            // A half day has a status of its own and counts neither here nor as absent. A record
            // marked "Present" that is also late counts on both this card and the next.
            return countToday(store, [](const Record& r) { return r.text("status") == "Present"; });
        },
        kGreen));
    cards.push_back(card(
        "Late today",
        [](const RecordStore& store, const MoneyFormat&) {
            // Capturing the store by reference is sound because countToday uses the predicate only
            // during this call and does not keep it.
            return countToday(store, [&store](const Record& r) { return isLate(r, store); });
        },
        kOrange));
    cards.push_back(card(
        "Absent today",
        [](const RecordStore& store, const MoneyFormat&) {
            return countToday(store, [](const Record& r) { return r.text("status") == "Absent"; });
        },
        kRed));
    // Adds up the net pay of active employees as computePay gives it and formats only the sum, so
    // a negative net pay lowers the total.
    cards.push_back(card("Payroll this month so far", [](const RecordStore& store, const MoneyFormat& money) {
        double total = 0;
        for (const Record& e : store.table("employees"))
            if (isActive(e)) total += computePay(e, store, store.today()).netPay;
        return formatMoney(total, money);
    }));
    return cards;
}

std::vector<DashboardList> dashboardLists() {
    DashboardList notMarked;
    notMarked.title = "Not marked today";
    notMarked.emptyText = "Everyone is marked for today.";
    notMarked.items = [](const RecordStore& store) {
        auto index = StoreIndex::of(store);
        // Views into the id texts of the attendance records, which avoids copying them; they hold
        // as long as the store is unchanged, here until the lambda returns. A record of any status
        // marks its employee, an absence or a weekly off included.
        std::unordered_set<std::string_view> marked;
        for (const Record* r : index->attendanceOn(store.today()))
            if (const auto* id = std::get_if<std::string>(&r->get("employee"))) marked.insert(*id);
        std::vector<const Record*> out;
        for (const Record& e : store.table("employees"))
            if (isActive(e) && !marked.count(e.id)) out.push_back(&e);
        return out;
    };

    DashboardList waiting;
    waiting.title = "Leave requests waiting";
    waiting.emptyText = "No leave requests waiting.";
    // Reads the table directly, since the index offers leave only per employee; the requests come
    // out in store order.
    waiting.items = [](const RecordStore& store) {
        std::vector<const Record*> out;
        // A request of an employee who no longer exists waits for nobody.
        for (const Record& r : store.table("leaves"))
            if (r.text("status") == "Pending" && employeeOf(r, store)) out.push_back(&r);
        return out;
    };
    return {std::move(notMarked), std::move(waiting)};
}

std::vector<DetailFigure> employeeFigures() {
    std::vector<DetailFigure> figures;
    // The only figure that passes true for showInList, so the others keep out of the list.
    figures.push_back(figure(
        "Present this month",
        [](const Record& e, const RecordStore& store) -> Cell { return thisMonthCounts(e, store).present; }, true));

    // Built on its own because figure() takes no colour; the colour has to be set before the
    // figure is moved into the list.
    DetailFigure late = figure("Late this month", [](const Record& e, const RecordStore& store) -> Cell {
        return thisMonthCounts(e, store).late;
    });
    late.colour = [](const Record& e, const RecordStore& store) -> std::optional<Colour> {
        if (thisMonthCounts(e, store).late > 0) return kOrange;
        return std::nullopt;
    };
    figures.push_back(std::move(late));

    figures.push_back(figure("Absent this month", [](const Record& e, const RecordStore& store) -> Cell {
        return thisMonthCounts(e, store).absent;
    }));
    figures.push_back(figure("Leave taken this year", [](const Record& e, const RecordStore& store) -> Cell {
        return leaveTaken(e, store, store.today().year);
    }));
    figures.push_back(figure("Leave balance",
                             [](const Record& e, const RecordStore& store) -> Cell { return leaveBalance(e, store); }));
    // The last two arguments are showInList and isMoney: this figure stays out of the list and is
    // marked as money.
    figures.push_back(figure(
        "Earned so far this month",
        [](const Record& e, const RecordStore& store) -> Cell { return computePay(e, store, store.today()).netPay; },
        false, true));
    return figures;
}

// The first rule that fits decides. Leaving comes before attendance, so a former employee is never
// shown as unmarked, and lateness comes before the status, so a late "Present" shows orange
// instead of green.
std::optional<Badge> employeeBadge(const Record& employee, const RecordStore& store) {
    if (!isActive(employee)) return Badge{"Left", kGrey};
    auto index = StoreIndex::of(store);
    const Record* today = nullptr;
    // The day's list holds all employees, so it is searched by id; with several records for this
    // employee, the first in store order decides.
    for (const Record* r : index->attendanceOn(store.today())) {
        const auto* id = std::get_if<std::string>(&r->get("employee"));
        if (id && *id == employee.id) {
            today = r;
            break;
        }
    }
    if (!today) return Badge{"Not marked today", kGrey};
    if (isLate(*today, store)) return Badge{"Late today", kOrange};
    std::string status = today->text("status");
    // The colour is worked out before the status text is moved into the badge below. Any status
    // other than "Present" and "Absent", such as "Half day", gets blue.
    Colour colour = status == "Present" ? kGreen : status == "Absent" ? kRed : kBlue;
    return Badge{std::move(status), colour};
}

ReportTable thisMonthTable(const Record& employee, const RecordStore& store) {
    std::vector<const Record*> records = monthAttendance(employee, store, store.today());
    // Stored dates are YYYY-MM-DD, so their texts sort as the dates do; a day's records keep
    // their store order.
    std::vector<std::pair<std::string, const Record*>> byDate;
    // The date texts are fetched once per record here, so the sort compares ready strings instead
    // of looking up the field at each comparison. The greater text goes first, which puts the
    // newest day on top.
    byDate.reserve(records.size());
    for (const Record* r : records)
        byDate.emplace_back(r->text("date"), r);
    std::stable_sort(byDate.begin(), byDate.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    ReportTable table;
    table.headers = {"Date", "Status", "In", "Out", "Hours", "Overtime", "Late"};
    for (const auto& [text, r] : byDate) {
        std::optional<Date> day = readDate(r->get("date"));
        // A date that can't be read leaves an empty cell, and the rest of the row is still shown.
        Cell date = day ? Cell(*day) : Cell();
        table.rows.push_back({date, r->text("status"), r->text("in"), r->text("out"), hoursWorked(*r), r->number("ot"),
                              std::string(isLate(*r, store) ? "Late" : "")});
    }
    return table;
}

std::vector<DetailTable> employeeDetailTables() {
    return {DetailTable{"This month", thisMonthTable}};
}

} // namespace tallivant::staff

/*
 * Freezes a month's payroll and locks the records behind it. closeMonth builds the live sheet,
 * counts each employee's days, fingerprints the month's records and writes the lot as one JSON
 * string into the settings; reopenMonth removes that entry. The entry is the only state: its
 * presence decides the lock, its text gives back the sheet through closingOf and closedSheet, and
 * its fingerprints let changesSinceClosing count what differs later. closedMonthGuard answers for
 * a single write, and the functions at the end wrap closing, reopening and notices for the
 * screens.
 */
#include "closing.h"

#include "attendance.h"
#include "core/controller.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/json.h"
#include "core/text.h"
#include "core/translate.h"
#include "payroll.h"
#include "store_index.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

namespace tallivant::staff {

namespace {

// Marks a settings key as a closing; the scans below strip it and read the rest as a month. With
// another prefix the closings already stored would not be found, and their months would count as
// open.
constexpr std::string_view kPrefix = "closed.";

std::string monthText(const Date& month) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", month.year, month.month);
    return text;
}

bool sameMonth(const Date& a, const Date& b) {
    return a.year == b.year && a.month == b.month;
}

Date firstOf(const Date& d) {
    return Date{d.year, d.month, 1};
}

// JSON has no date type, so a date is written as text and comes back from jsonCell as a string,
// not as a Date.
Json cellJson(const Cell& c) {
    if (const auto* i = std::get_if<std::int64_t>(&c)) return Json{*i};
    if (const auto* d = std::get_if<double>(&c)) return Json{*d};
    if (const auto* s = std::get_if<std::string>(&c)) return Json{*s};
    if (const auto* day = std::get_if<Date>(&c)) return Json{dateText(*day)};
    return Json{};
}

Cell jsonCell(const Json& j) {
    if (const auto* i = std::get_if<std::int64_t>(&j.data)) return *i;
    if (const auto* d = std::get_if<double>(&j.data)) return *d;
    if (const auto* s = std::get_if<std::string>(&j.data)) return *s;
    return std::monostate{};
}

// Hashes the id and values as encoded text, so an edit shows as a different number, barring a rare
// 32-bit collision. The table name is not part of it. Changing how records are encoded would make
// untouched records of earlier closings look changed.
std::uint32_t fingerprint(const Record& r) {
    std::string text;
    appendRecordObject(text, r.id, r.values);
    std::uint32_t h = 2166136261u; // FNV-1a
    // Reading bytes as unsigned keeps those above 127 from being sign-extended before the xor,
    // which would give another hash where char is signed.
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

bool dateIn(const Record& r, const Date& month) {
    const std::optional<Date> d = readDate(r.get("date"));
    return d && sameMonth(*d, month);
}

// An approved leave whose days reach into the month.
bool approvedLeaveIn(const Record& r, const Date& month) {
    if (r.text("status") != "Approved") return false;
    const std::optional<Date> from = readDate(r.get("from"));
    if (!from) return false;
    // A request without a readable end counts as the single day it starts on.
    const Date to = readDate(r.get("to")).value_or(*from);
    const Date first = firstOf(month);
    const Date last{month.year, month.month, daysInMonth(month)};
    // Two ranges overlap when each starts no later than the other ends. Leave from 30 Jan to 2 Feb
    // 2027 touches February, since 30 Jan <= 28 Feb and 1 Feb <= 2 Feb; it touches January too, so
    // closing either month locks it.
    return *from <= last && first <= to;
}

// The records a closing holds fixed: the month's attendance, advances and approved leave.
std::vector<const Record*> lockedRecords(const RecordStore& store, const Date& month) {
    std::vector<const Record*> out;
    // These tables and conditions must stay in step with closedMonthOf, or a write could be
    // refused for a record that is not fingerprinted, or the other way round.
    for (const Record& r : store.table("attendance"))
        if (dateIn(r, month)) out.push_back(&r);
    for (const Record& r : store.table("advances"))
        if (dateIn(r, month)) out.push_back(&r);
    for (const Record& r : store.table("leaves"))
        if (approvedLeaveIn(r, month)) out.push_back(&r);
    return out;
}

// Rebuilds a closing from its stored text. Without a JSON object and a readable "on" date there is
// no closing at all, while a malformed row or hash is passed over and the rest kept. The month
// comes from the caller because the text does not hold it.
std::optional<MonthClosing> readClosing(const Date& month, const std::string& text) {
    const std::optional<Json> json = parseJson(text);
    if (!json || !json->isObject()) return std::nullopt;
    MonthClosing c;
    c.month = month;
    const Json* on = json->member("on");
    const std::optional<Date> closedOn =
        on && on->isString() ? readDate(std::string_view(std::get<std::string>(on->data))) : std::nullopt;
    if (!closedOn) return std::nullopt;
    c.closedOn = *closedOn;
    if (const Json* rows = json->member("rows"); rows && rows->isArray()) {
        for (const Json& r : rows->array()) {
            // The layout is that of writeClosing: the employee id at 0, the sheet cells at 1 to
            // 10, then present, half days, leave and absent at 11 to 14. Extra entries at the end
            // are ignored, so a row can grow there but not in the middle.
            if (!r.isArray() || r.array().size() < 15) continue;
            const auto& a = r.array();
            MonthClosing::Row row;
            row.employee = a[0].isString() ? std::get<std::string>(a[0].data) : std::string();
            for (std::size_t i = 1; i <= 10; ++i)
                row.cells.push_back(jsonCell(a[i]));
            auto count = [&](std::size_t i) {
                const Cell cell = jsonCell(a[i]);
                return std::holds_alternative<std::int64_t>(cell) ? std::get<std::int64_t>(cell) : std::int64_t{0};
            };
            row.present = count(11);
            row.halfDays = count(12);
            row.leave = count(13);
            row.absent = count(14);
            c.rows.push_back(std::move(row));
        }
    }
    if (const Json* totals = json->member("totals"); totals && totals->isArray())
        for (const Json& t : totals->array())
            c.totals.push_back(jsonCell(t));
    if (const Json* records = json->member("records"); records && records->isObject())
        for (const auto& [id, hash] : records->object())
            if (const auto* h = std::get_if<std::int64_t>(&hash.data))
                c.records.emplace_back(id, static_cast<std::uint32_t>(*h));
    return c;
}

std::string writeClosing(const MonthClosing& c) {
    Json::Array rows;
    for (const MonthClosing::Row& r : c.rows) {
        Json::Array a{Json{r.employee}};
        for (const Cell& cell : r.cells)
            a.push_back(cellJson(cell));
        for (std::int64_t n : {r.present, r.halfDays, r.leave, r.absent})
            a.push_back(Json{n});
        rows.push_back(Json{std::move(a)});
    }
    Json::Array totals;
    for (const Cell& cell : c.totals)
        totals.push_back(cellJson(cell));
    // Hashes go out as 64-bit integers because one above 2147483647 would not fit a signed 32-bit
    // number; readClosing casts them back.
    Json::Object records;
    for (const auto& [id, hash] : c.records)
        records.emplace_back(id, Json{static_cast<std::int64_t>(hash)});
    return encodeJson(Json{Json::Object{{"on", Json{dateText(c.closedOn)}},
                                        {"rows", Json{std::move(rows)}},
                                        {"totals", Json{std::move(totals)}},
                                        {"records", Json{std::move(records)}}}});
}

ShownText closedRefusal(const Date& month) {
    return {uiText("{month} is closed. Reopen it in Settings to change it."), {{"month", monthYear(month)}}};
}

// Whether the month is closed, without reading its sheet: every write asks this.
bool isClosed(const RecordStore& store, const Date& month) {
    // Text under the key is enough, even text that readClosing cannot parse: such a month stays
    // locked although closingOf returns nothing for it.
    const Value* v = store.settings().find(closingKey(month));
    return v && std::holds_alternative<std::string>(*v);
}

// The first closed month the record reaches into.
std::optional<Date> closedMonthOf(const Record& r, const RecordStore& store) {
    if (r.table == "attendance" || r.table == "advances") {
        const std::optional<Date> d = readDate(r.get("date"));
        if (d && isClosed(store, *d)) return firstOf(*d);
        return std::nullopt;
    }
    if (r.table == "leaves" && r.text("status") == "Approved") {
        std::optional<Date> first;
        // A leave can span several closed months, so the whole settings document is scanned and
        // the earliest match kept. With January and February closed, leave from 28 Jan to 3 Feb
        // reports January, whatever the order of the settings.
        for (const auto& [key, value] : store.settings()) {
            if (!std::string_view(key).starts_with(kPrefix) || !std::holds_alternative<std::string>(value)) continue;
            const std::optional<Date> month = readMonth(std::string_view(key).substr(kPrefix.size()));
            if (month && approvedLeaveIn(r, *month) && (!first || *month < *first)) first = month;
        }
        return first;
    }
    return std::nullopt;
}

} // namespace

std::string closingKey(const Date& month) {
    return std::string(kPrefix) + monthText(month);
}

std::optional<Date> readMonth(std::string_view text) {
    if (text.size() != 7 || text[4] != '-') return std::nullopt;
    const std::string day = std::string(text) + "-01";
    return readDate(std::string_view(day));
}

std::optional<MonthClosing> closingOf(const RecordStore& store, const Date& month) {
    const Value& v = entry(store.settings(), closingKey(month));
    const auto* text = std::get_if<std::string>(&v);
    if (!text) return std::nullopt;
    return readClosing(firstOf(month), *text);
}

std::vector<MonthClosing> closedMonths(const RecordStore& store) {
    std::vector<MonthClosing> out;
    for (const auto& [key, value] : store.settings()) {
        if (!std::string_view(key).starts_with(kPrefix)) continue;
        const std::optional<Date> month = readMonth(std::string_view(key).substr(kPrefix.size()));
        const auto* text = std::get_if<std::string>(&value);
        if (!month || !text) continue;
        if (std::optional<MonthClosing> c = readClosing(*month, *text)) out.push_back(std::move(*c));
    }
    std::sort(out.begin(), out.end(), [](const MonthClosing& a, const MonthClosing& b) { return a.month < b.month; });
    return out;
}

// Everything is worked out from the store before the change begins, so a UserError from the checks
// leaves the settings as they were.
void closeMonth(AppController& controller, const Date& when) {
    const RecordStore& store = controller.store();
    const Date month = firstOf(when);
    if (isClosed(store, month)) throw UserError("{month} is already closed.", {{"month", monthYear(month)}});
    // The running month may be closed before it ends, a later one may not: on 15 Jan 2027 January
    // passes and February is refused.
    if (firstOf(store.today()) < month)
        throw UserError("{month} has not started yet, so it cannot be closed.", {{"month", monthYear(month)}});

    MonthClosing c;
    c.month = month;
    c.closedOn = store.today();
    const ReportTable sheet = buildPayrollSheet(store, month);
    const std::vector<const Record*> employees = payrollEmployees(store, month);
    // Row i belongs to employees[i] because buildPayrollSheet walks the same payrollEmployees list
    // and adds one row for each. Sorting or filtering rows there would store pay under the wrong
    // employee id.
    for (std::size_t i = 0; i < employees.size() && i < sheet.rows.size(); ++i) {
        const DayCounts days = countDays(monthAttendance(*employees[i], store, month), store);
        c.rows.push_back({employees[i]->id, sheet.rows[i], days.present, days.halfDays, days.leave, days.absent});
    }
    if (sheet.totalsRow) c.totals = *sheet.totalsRow;
    for (const Record* r : lockedRecords(store, month))
        c.records.emplace_back(r->id, fingerprint(*r));

    // setSettings is given the whole document, so the entry is added to a full copy that carries
    // the other settings along.
    RecordMap settings = store.settings();
    settings.set(closingKey(month), writeClosing(c));
    auto change = controller.begin();
    change.setSettings(std::move(settings));
    change.commit();
}

void reopenMonth(AppController& controller, const Date& when) {
    const Date month = firstOf(when);
    if (!isClosed(controller.store(), month)) throw UserError("{month} is not closed.", {{"month", monthYear(month)}});
    RecordMap settings = controller.store().settings();
    // This lifts the lock and also discards the frozen sheet and its fingerprints. Closing again
    // takes new ones from the records as they are then.
    settings.erase(closingKey(month));
    auto change = controller.begin();
    change.setSettings(std::move(settings));
    change.commit();
}

// The stored side is tested first, so a record moved between two closed months is refused in the
// name of the one it leaves. Approving a pending leave is caught through the saved side,
// withdrawing an approved one through the stored side.
std::optional<ShownText> closedMonthGuard(const Record* stored, const Record* saved, const RecordStore& store) {
    if (store.settings().size() == 0) return std::nullopt;
    // Moving a record out of a closed month changes that month as much as editing it there.
    for (const Record* r : {stored, saved})
        if (r)
            if (std::optional<Date> month = closedMonthOf(*r, store)) return closedRefusal(*month);
    return std::nullopt;
}

// Matched ids are erased from the map, so what remains at the end are records that no longer
// belong to the month. Closed with A, B and C, and now holding A unchanged, B edited and a new D:
// B and D count in the loop, C is left over, and the result is 3.
int changesSinceClosing(const RecordStore& store, const MonthClosing& closing) {
    std::unordered_map<std::string, std::uint32_t> then(closing.records.begin(), closing.records.end());
    int changes = 0;
    for (const Record* r : lockedRecords(store, closing.month)) {
        auto found = then.find(r->id);
        if (found == then.end() || found->second != fingerprint(*r)) ++changes;
        if (found != then.end()) then.erase(found);
    }
    return changes + static_cast<int>(then.size()); // and the ones gone since
}

// Stored cells are placed under today's headers by position, so the columns of payrollSheetShape
// must keep their order for earlier closings to read correctly.
ReportTable closedSheet(const MonthClosing& closing) {
    ReportTable table = payrollSheetShape();
    for (const MonthClosing::Row& r : closing.rows)
        table.rows.push_back(r.cells);
    if (!closing.totals.empty()) table.totalsRow = closing.totals;
    return table;
}

std::string closedNote(const RecordStore& store, const Date& month) {
    if (!isClosed(store, month)) return {};
    const std::optional<MonthClosing> c = closingOf(store, month);
    return c ? "Closed on " + formatDate(c->closedOn) : std::string();
}

std::vector<ShownText> closingNotices(const RecordStore& store) {
    std::vector<ShownText> out;
    // Counted afresh on each call, so a change that is undone drops out of the notice again.
    for (const MonthClosing& c : closedMonths(store)) {
        const int n = changesSinceClosing(store, c);
        if (n > 0)
            out.push_back({n == 1 ? uiText("1 change arrived for {month} after it was closed")
                                  : uiText("{n} changes arrived for {month} after it was closed"),
                           {{"n", std::to_string(n)}, {"month", monthYear(c.month)}}});
    }
    return out;
}

ClosedPeriods closedPeriods() {
    ClosedPeriods p;
    p.heading = uiText("Closed months");
    p.emptyText = uiText("No month is closed.");
    p.reopenLabel = uiText("Reopen");
    p.list = [](const RecordStore& store) {
        std::vector<std::pair<std::string, ShownText>> out;
        const std::vector<MonthClosing> all = closedMonths(store);
        for (auto c = all.rbegin(); c != all.rend(); ++c) // newest first
            out.push_back({monthText(c->month),
                           {uiText("{month}, closed on {date}"),
                            {{"month", monthYear(c->month)}, {"date", formatDate(c->closedOn)}}}});
        return out;
    };
    // The id is the "YYYY-MM" text that the list above gave out.
    p.reopen = [](AppController& c, const std::string& id) {
        const std::optional<Date> month = readMonth(id);
        if (!month) throw UserError("{month} is not closed.", {{"month", id}});
        reopenMonth(c, *month);
    };
    return p;
}

ReportAction closeLastMonthAction() {
    ReportAction a;
    a.id = "close-month";
    a.label = uiText("Close this month");
    a.available = [](const RecordStore& store) { return !isClosed(store, lastMonthDate(store.today())); };
    a.questions = [](const RecordStore& store) {
        const Date month = lastMonthDate(store.today());
        std::vector<ShownText> out;
        // A request still waiting would change the month's pay once approved: say so before it is
        // too late to approve it.
        int pending = 0;
        for (const Record& r : store.table("leaves")) {
            if (r.text("status") != "Pending") continue;
            // Marking a copy as approved lets approvedLeaveIn do the overlap test; the stored
            // request stays pending.
            Record asApproved = r;
            asApproved.values.set("status", std::string("Approved"));
            if (approvedLeaveIn(asApproved, month)) ++pending;
        }
        if (pending > 0)
            out.push_back({pending == 1
                               ? uiText("1 leave request for {month} is still waiting. Close the month anyway?")
                               : uiText("{n} leave requests for {month} are still waiting. Close the month anyway?"),
                           {{"n", std::to_string(pending)}, {"month", monthYear(month)}}});
        const ReportTable sheet = buildPayrollSheet(store, month);
        // Column 9 is net pay, which buildPayrollSheet fills with a double even when the sheet has
        // no rows. std::get would throw if that cell changed type.
        const double net = sheet.totalsRow ? std::get<double>(sheet.totalsRow->at(9)) : 0.0;
        out.push_back(
            {uiText("Close {month}? Total net pay {amount}. Its attendance, advances and approved leave can then "
                    "no longer be changed."),
             {{"month", monthYear(month)}, {"amount", formatMoney(net, moneyFormat(store))}}});
        return out;
    };
    // The month is worked out again from today's date when the action runs, and closeMonth repeats
    // its own checks, so a month closed since the questions were asked gives a UserError.
    a.run = [](AppController& c) {
        const Date month = lastMonthDate(c.store().today());
        closeMonth(c, month);
        return ShownText{uiText("{month} is closed."), {{"month", monthYear(month)}}};
    };
    return a;
}

} // namespace tallivant::staff

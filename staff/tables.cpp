/*
 * Describes the staff data as four table definitions, which tables() builds afresh on each call
 * and returns by value. field() makes a plain column, and wrappers such as required() or inList()
 * take a FieldDef, set one property and hand it back, so they nest in one expression. Attendance,
 * leaves and advances each start with employeeRef() and name that column as their parentField,
 * which ties them to employees. Keys are plain strings repeated in fields, titleField,
 * parentField, unique and duplicates, so a renamed key must change in each place.
 */
#include "app.h"
#include "core/translate.h"

namespace tallivant::staff {

namespace {

// Properties not passed here keep FieldDef's own defaults until a wrapper changes them.
FieldDef field(std::string key, std::string label, FieldType type) {
    FieldDef f;
    f.key = std::move(key);
    f.label = std::move(label);
    f.type = type;
    return f;
}

FieldDef required(FieldDef f) {
    f.required = true;
    return f;
}

FieldDef inList(FieldDef f) {
    f.inList = true;
    return f;
}

// Callers name the type, as in std::string("09:00") or std::int64_t{10}, because a bare literal
// would arrive as a char pointer or an int.
FieldDef withDefault(FieldDef f, Value v) {
    f.defaultValue = std::move(v);
    return f;
}

FieldDef withHint(FieldDef f, std::string hint) {
    f.hint = std::move(hint);
    return f;
}

// An amount or count that means nothing below zero.
FieldDef notNegative(FieldDef f) {
    f.minimum = 0;
    return f;
}

// The column's type stays text; this flag is what marks it as a time of day.
FieldDef clockTime(FieldDef f) {
    f.clockTime = true;
    return f;
}

FieldDef choice(std::string key, std::string label, std::vector<std::string> options) {
    FieldDef f = field(std::move(key), std::move(label), FieldType::choice);
    f.options = std::move(options);
    return f;
}

// The key must equal the parentField of the tables that use it, and refTable must equal the key
// given to the employees table.
FieldDef employeeRef() {
    FieldDef f = inList(required(field("employee", "Employee", FieldType::ref)));
    f.refTable = "employees";
    return f;
}

// All five parameters are strings, so the compiler cannot catch two that are swapped.
TableDef table(std::string key, std::string plural, std::string singular, std::string icon, std::string titleField) {
    TableDef t;
    t.key = std::move(key);
    t.pluralLabel = std::move(plural);
    t.singularLabel = std::move(singular);
    t.icon = std::move(icon);
    t.titleField = std::move(titleField);
    return t;
}

// The word itself, not a computed date: this constant is set once at program start, so a date
// would go stale in a program left open past midnight.
const Value kToday = std::string("today");

} // namespace

std::vector<TableDef> tables() {
    using FT = FieldType;

    TableDef employees = table("employees", "Employees", "Employee", "person", "name");
    employees.numberPrefix = "EMP-";
    // Wrappers run from the inside out. Each sets a different property, so their order does not
    // change the result: "shift" ends up as text with a hint, a default and the clock flag.
    employees.fields = {
        required(field("name", "Name", FT::text)),
        inList(choice(
            "dept", "Department",
            {"Admin", "Sales", "Production", "Operations", "Accounts", "Store", "Security", "Drivers", "Other"})),
        inList(field("designation", "Designation", FT::text)),
        field("phone", "Phone", FT::phone),
        field("idno", "ID card number", FT::text),
        withDefault(field("joined", "Joining date", FT::date), kToday),
        notNegative(required(field("salary", "Monthly salary", FT::money))),
        notNegative(field("otrate", "Overtime rate per hour", FT::money)),
        clockTime(withDefault(withHint(field("shift", "Shift starts at", FT::text), "09:00"), std::string("09:00"))),
        notNegative(withDefault(field("grace", "Late after (minutes)", FT::number), std::int64_t{10})),
        notNegative(withDefault(field("leaves", "Paid leave per year (days)", FT::number), std::int64_t{14})),
        field("bank", "Bank account", FT::text),
        choice("status", "Status", {"Active", "Left"}),
    };

    // Two people may share a name; a phone or ID card number on both tells them apart.
    employees.duplicates = {{{"name"}, {"phone", "idno"}}};

    TableDef attendance = table("attendance", "Attendance", "Attendance", "event_available", "employee");
    // "Attendance" names the section and a day's record alike but cannot be counted: "17
    // attendance" reads wrong in English and in most languages.
    attendance.countSingularLabel = "Attendance record";
    attendance.countPluralLabel = "Attendance records";
    // This is the key of the reference column, not "employees", the table it points to.
    attendance.parentField = "employee";
    attendance.newestFirst = true;
    attendance.fields = {
        employeeRef(),
        withDefault(inList(required(field("date", "Date", FT::date))), kToday),
        inList(choice("status", "Status", {"Present", "Absent", "Half day", "Leave", "Holiday", "Weekly off"})),
        clockTime(withHint(field("in", "Check-in time", FT::text), "09:05")),
        clockTime(withHint(field("out", "Check-out time", FT::text), "18:00")),
        notNegative(field("ot", "Overtime hours", FT::number)),
        choice("paidleave", "Leave is", {"Paid", "Unpaid"}),
    };
    // A second record of the same day would be paid twice.
    attendance.unique = {
        {{"employee", "date"}, uiText("{employee} is already marked for {date}. Open that day to change it.")}};

    // The same pair as in unique. The second list is empty, so no further column tells two
    // matching records apart.
    attendance.duplicates = {{{"employee", "date"}, {}}};

    TableDef leaves = table("leaves", "Leave requests", "Leave request", "beach_access", "employee");
    leaves.parentField = "employee";
    leaves.newestFirst = true;
    leaves.fields = {
        employeeRef(),
        inList(choice("type", "Leave type", {"Annual", "Sick", "Casual", "Unpaid", "Maternity", "Other"})),
        withDefault(inList(required(field("from", "From", FT::date))), kToday),
        withDefault(required(field("to", "To", FT::date)), kToday),
        choice("status", "Status", {"Pending", "Approved", "Rejected"}),
        field("reason", "Reason", FT::text),
    };

    // All four columns have to agree: Annual and Sick requests over the same dates differ in type
    // and do not match.
    leaves.duplicates = {{{"employee", "from", "to", "type"}, {}}};

    TableDef advances = table("advances", "Advances", "Advance", "request_quote", "employee");
    advances.parentField = "employee";
    advances.newestFirst = true;
    advances.fields = {
        employeeRef(),
        withDefault(inList(required(field("date", "Date", FT::date))), kToday),
        notNegative(inList(required(field("amount", "Amount", FT::money)))),
        field("notes", "Notes", FT::text),
    };

    // Amount is not part of the match, so two advances of 500 and 800 to one employee on one day
    // still count as alike. Unlike attendance, this table sets no unique rule.
    advances.duplicates = {{{"employee", "date"}, {}}};

    // The moves fill the braced list, and the vector then copies from it, since an initializer
    // list's elements are const.
    return {std::move(employees), std::move(attendance), std::move(leaves), std::move(advances)};
}

} // namespace tallivant::staff

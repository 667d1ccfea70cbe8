#pragma once

// Small declarations of our own, so that the core and exchange tests do not hang on the staff app.
// The ledger: a plain table, a numbered table holding a field of every kind plus figures of every
// value kind, and a table that stays empty. The lending ledger adds the rules the controller
// enforces.

#include "core/date.h"
#include "core/record_store.h"
#include "core/schema.h"
#include "support/records.h"

namespace tallivant::test {

inline FieldDef makeField(std::string key, std::string label, FieldType type) {
    FieldDef f;
    f.key = std::move(key);
    f.label = std::move(label);
    f.type = type;
    return f;
}

inline AppDefinition makeLedgerApp() {
    AppDefinition app;
    app.id = "ledgerly";
    app.name = "Ledgerly";
    app.currency = "Rs";

    TableDef people;
    people.key = "people";
    people.pluralLabel = "People";
    people.singularLabel = "Person";
    people.titleField = "name";
    people.fields = {makeField("name", "Name", FieldType::text)};

    TableDef items;
    items.key = "items";
    items.pluralLabel = "Items";
    items.singularLabel = "Item";
    items.titleField = "name";
    items.numberPrefix = "IT-";
    FieldDef kind = makeField("kind", "Kind", FieldType::choice);
    kind.options = {"Tool", "Part"};
    FieldDef owner = makeField("owner", "Owner", FieldType::ref);
    owner.refTable = "people";
    items.fields = {
        makeField("name", "Name", FieldType::text),
        makeField("price", "Price", FieldType::money),
        makeField("qty", "Qty", FieldType::number),
        makeField("rate", "Rate", FieldType::percent),
        makeField("when", "When", FieldType::date),
        kind,
        owner,
        makeField("active", "Active", FieldType::toggle),
        makeField("note", "Note", FieldType::multiline),
    };
    items.figures = {
        DetailFigure{"Total",
                     [](const Record& r, const RecordStore&) -> Cell { return r.number("price") * r.number("qty"); },
                     false,
                     true,
                     {}},
        DetailFigure{"Due",
                     [](const Record& r, const RecordStore&) -> Cell {
                         if (r.text("when").empty()) return {};
                         return Date{2024, 4, 1};
                     },
                     false,
                     false,
                     {}},
        DetailFigure{
            "Count", [](const Record&, const RecordStore&) -> Cell { return std::int64_t{3}; }, false, false, {}},
        DetailFigure{
            "Flag", [](const Record& r, const RecordStore&) -> Cell { return r.text("flag"); }, false, false, {}},
    };

    TableDef tags;
    tags.key = "tags";
    tags.pluralLabel = "Tags";
    tags.singularLabel = "Tag";
    tags.titleField = "name";
    tags.fields = {makeField("name", "Name", FieldType::text)};

    app.tables = {people, items, tags};
    return app;
}

inline const AppDefinition& ledgerApp() {
    static const AppDefinition app = makeLedgerApp();
    return app;
}

inline FieldDef withDefault(FieldDef f, Value v) {
    f.defaultValue = std::move(v);
    return f;
}

inline FieldDef required(FieldDef f) {
    f.required = true;
    return f;
}

inline FieldDef choiceField(std::string key, std::string label, std::vector<std::string> options) {
    FieldDef f = makeField(std::move(key), std::move(label), FieldType::choice);
    f.options = std::move(options);
    return f;
}

// The ledger where people borrow: people are numbered (P-0001), need a name and a credit limit and
// start with a default of every kind; loans and payments hang under a person, so that deleting the
// person takes them along; a loan may not be due back before it was lent.
inline AppDefinition makeLendingApp() {
    AppDefinition app = makeLedgerApp();
    const Value today = std::string("today");

    TableDef& people = app.tables.front();
    people.numberPrefix = "P-";
    people.fields = {
        required(makeField("name", "Name", FieldType::text)),
        choiceField("group", "Group", {"Staff", "Guest"}), // no default: the first option
        withDefault(makeField("since", "Member since", FieldType::date), today),
        withDefault(makeField("hours", "Opening hour", FieldType::text), std::string("09:00")),
        withDefault(makeField("grace", "Days of grace", FieldType::number), std::int64_t{10}),
        makeField("phone", "Phone", FieldType::phone),
        required(makeField("limit", "Credit limit", FieldType::money)),
        withDefault(choiceField("tier", "Tier", {"Bronze", "Silver", "Gold"}), std::string("Silver")),
    };

    FieldDef person = required(makeField("person", "Person", FieldType::ref));
    person.refTable = "people";

    TableDef loans;
    loans.key = "loans";
    loans.pluralLabel = "Loans";
    loans.singularLabel = "Loan";
    loans.titleField = "person";
    loans.parentField = "person";
    loans.fields = {
        person,
        withDefault(required(makeField("from", "Lent on", FieldType::date)), today),
        makeField("until", "Due back", FieldType::date),
        choiceField("state", "State", {"Out", "Back"}),
        withDefault(makeField("deposit", "Deposit", FieldType::money), 0.0),
    };
    loans.validate = [](const Record& r, const RecordStore&) -> std::optional<std::string> {
        auto from = readDate(r.get("from"));
        auto until = readDate(r.get("until"));
        if (from && until && *until < *from) return std::string("The due date is before the loan date.");
        return std::nullopt;
    };

    TableDef payments;
    payments.key = "payments";
    payments.pluralLabel = "Payments";
    payments.singularLabel = "Payment";
    payments.titleField = "person";
    payments.parentField = "person";
    payments.fields = {
        person,
        withDefault(makeField("on", "Paid on", FieldType::date), today),
        required(makeField("amount", "Amount", FieldType::money)),
    };

    app.tables.push_back(std::move(loans));
    app.tables.push_back(std::move(payments));
    return app;
}

inline const AppDefinition& lendingApp() {
    static const AppDefinition app = makeLendingApp();
    return app;
}

} // namespace tallivant::test
